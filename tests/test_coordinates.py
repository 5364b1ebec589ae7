import string

import pytest
from hypothesis import given, strategies as st

from tabrix import column_number_to_letter, get_letter_coordinate


@pytest.mark.parametrize(
    "col, letters",
    [(0, ""), (1, "A"), (2, "B"), (26, "Z"), (27, "AA"), (28, "AB"), (52, "AZ"), (53, "BA"),
     (702, "ZZ"), (703, "AAA"), (16384, "XFD"), (18278, "ZZZ"), (18279, "AAAA"),
     (65535, "CRXO")],
)
def test_column_letters(col, letters):
    assert column_number_to_letter(col) == letters


def _letters_to_number(letters):
    n = 0
    for ch in letters:
        n = n * 26 + (ord(ch) - 64)
    return n


@given(st.integers(min_value=1, max_value=65535))
def test_column_letters_are_bijective_base_26(col):
    letters = column_number_to_letter(col)
    assert letters and set(letters) <= set(string.ascii_uppercase)
    assert _letters_to_number(letters) == col


@pytest.mark.parametrize(
    "row, col, text",
    [(3, 2, "B3"), (1, 28, "AB1"), (0, 0, "0"), (10, 0, "10"), (7, 0, "7"), (0, 1, "A0"),
     (0, 2, "B0"), (4294967295, 1, "A4294967295"), (4294967295, 0, "4294967295"), (4294967295, 65535, "CRXO4294967295"),
     (1048576, 16384, "XFD1048576")],
)
def test_letter_coordinate(row, col, text):
    assert get_letter_coordinate(row, col) == text
