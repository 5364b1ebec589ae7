"""The distributed reports example on a real LocalCluster of two worker processes."""

import sqlite3
import sys
from contextlib import closing
from functools import partial

import pytest

import tabrix
from helpers import ROOT

sys.path.insert(0, str(ROOT / "examples"))
import distributed_reports  # noqa: E402


@pytest.fixture(scope="module")
def client():
    with distributed_reports.connect(workers=2) as client:
        yield client


def test_summary_totals_match_the_database(client, tmp_path, capsys):
    summary = distributed_reports.main(
        ["--scheduler", client.scheduler.address, "--orders", "6000", "--out", str(tmp_path)]
    )
    printed = capsys.readouterr().out
    assert "60 reports on 2 workers" in printed
    for name in ("summary.xlsx", "summary.html"):
        assert (tmp_path / name).stat().st_size > 0
        assert str(tmp_path / name) in printed

    with closing(sqlite3.connect(tmp_path / "orders.sqlite")) as conn:
        expected = conn.execute(
            "SELECT substr(day, 1, 7), region, COUNT(*), SUM(quantity), SUM(quantity * price)"
            " FROM orders GROUP BY 1, 2"
        ).fetchall()
        every = conn.execute("SELECT COUNT(*), SUM(quantity) FROM orders").fetchone()
    sheet = summary.get_sheet_name("Summary")
    rows = [[sheet.get_value_cell(row, column) for column in range(1, 6)] for row in range(3, sheet.max_row + 1)]
    *reports, total = rows
    assert sorted((m, r, int(n), int(q)) for m, r, n, q, _ in reports) == sorted(row[:4] for row in expected)
    revenue = {(m, r): float(text) for m, r, _, _, text in reports}
    assert revenue == {(m, r): pytest.approx(amount, abs=0.006) for m, r, _, _, amount in expected}
    assert total[:4] == ["Total", "", str(every[0]), str(every[1])]
    assert float(total[4]) == pytest.approx(sum(revenue.values()), abs=0.006)


def test_internal_failure_reaches_the_client_as_an_error(client):
    # Left as it is, the failure never reaches the client, which waits for it.
    failing = distributed_reports.ordinary_errors(partial(tabrix.readable.find_cell_by_letter, "", []))
    with pytest.raises(RuntimeError, match="expected a row number"):
        client.submit(failing).result(timeout=60)
    assert client.submit(len, "ok").result(timeout=60) == 2
