"""The demo (`make demo`): it writes every file the README promises, and
tells where each one is and what opens it."""

import json
import sys

import pytest

import tabrix
from helpers import ROOT

sys.path.insert(0, str(ROOT / "examples"))
import report_service  # noqa: E402


def test_every_file_written_is_named_with_its_size_and_what_opens_it(tmp_path, capsys):
    report_service.main(2000, str(tmp_path / "demo"))
    printed = capsys.readouterr().out
    where = printed[printed.index("open them"):]
    for name in ("report.json", "report.xlsx", "report.html", "report.csv"):
        path = tmp_path / "demo" / name
        line = next(line for line in where.splitlines() if str(path) in line)
        assert report_service.readable_size(path.stat().st_size) in line
        assert report_service.OPENED_WITH[path.suffix] in line
    # The JSON file is the document itself.
    document = json.loads((tmp_path / "demo" / "report.json").read_text())
    assert [sheet["name"] for sheet in document["sheets"]] == ["Summary", *report_service.REGIONS]
    assert tabrix.load_book((tmp_path / "demo" / "report.json").read_text()).to_dict() == document


@pytest.mark.parametrize("size, shown", [(0, "0 B"), (236, "236 B"), (999, "999 B"), (1000, "1.0 kB"),
                                         (12_345, "12.3 kB"), (1_234_567, "1.2 MB"), (5 * 10**12, "5000.0 GB")])
def test_readable_size(size, shown):
    assert report_service.readable_size(size) == shown
