"""The letter reference conversion of the core, driven through a small C++ program.

No Python entry point reads letter references yet, so the conversion is
compiled here against the core's own sources.
"""

import subprocess

import pytest

from helpers import build_core_program


@pytest.fixture(scope="module")
def convert(tmp_path_factory):
    program = build_core_program(tmp_path_factory.mktemp("core"), "letter_reference.cpp", ["utils.cpp"])

    def run(*texts):
        done = subprocess.run([program], input="".join(t + "\n" for t in texts).encode(), capture_output=True,
                              check=True)
        return [None if line == "failure" else tuple(map(int, line.split()))
                for line in done.stdout.decode().splitlines()]

    return run


READABLE = [
    ("A1", (1, 1)),
    ("b3", (3, 2)),
    ("$D$10", (10, 4)),
    ("d$10", (10, 4)),
    ("$d10", (10, 4)),
    ("AA007", (7, 27)),
    ("ZZZ1", (1, 18278)),
    ("A0", (0, 1)),
    ("B3:D9", (3, 2)),
    ("B3 total", (3, 2)),
    ("B3x", (3, 2)),
    ("A4294967295", (4294967295, 1)),
    ("A00000000000000000001", (1, 1)),
    # Full Unicode upper-casing: the long s is S, the sharp s is SS, the
    # ligature fi is FI, the dotless i is I.
    ("ſ5", (5, 19)),
    ("ß2", (2, 19 * 26 + 19)),
    ("ﬁ1", (1, 6 * 26 + 9)),
    ("ı9", (9, 9)),
]

FAILING = [
    "B",  # no row
    "3",  # no column
    "12",
    "",
    " B3",  # the leading space leaves an empty match
    "$$B3",
    "A4294967296",  # row out of range
    "ABCD1",  # cut after three letters, then no row
    "CRXO1",
    "ßß1",  # SSSS: four letters
    "ǰ1",  # capital J followed by a combining caron, not a digit
    "Ä1",
    "B\u00003",
]


def test_readable_references(convert):
    texts = [text for text, _ in READABLE]
    assert convert(*texts) == [expected for _, expected in READABLE]


def test_references_that_fail(convert):
    assert convert(*FAILING) == [None] * len(FAILING)
