"""ReadableSheet searches run over a layout of the sheet made on the first
search; the module functions over `sheet.cells` read every cell on its own.
Both must give the same results, in the same order."""

import random
import threading

import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

import tabrix
from tabrix import get_letter_coordinate
from tabrix import readable as R
from tabrix.readable import Finder

WHITE = ("\t\n\x0b\x0c\r \x85\xa0\u1680\u2000\u2001\u2002\u2003\u2004\u2005\u2006\u2007\u2008\u2009\u200a"
         "\u2028\u2029\u202f\u205f\u3000")


def sheet_of(cells):
    """A readable sheet from cell dictionaries."""
    return Finder([{"name": "S", "sheet_state": "visible", "merge_cells": None, "cells": cells}]).sheets[0]


def outcome(call):
    """What a search gives, in a comparable form: found cells as their coordinates and values."""
    try:
        found = call()
    except BaseException as error:  # noqa: BLE001 - the internal failure is no Exception
        return ("raised", type(error), str(error))
    if found is None or isinstance(found, str):
        return found
    if isinstance(found, list):
        return [item if isinstance(item, str) else (item.row, item.column, item.value) for item in found]
    return (found.row, found.column, found.value)


def same_through_both(sheet, name, args):
    by_method = outcome(lambda: getattr(sheet, name)(*args))
    assert by_method == outcome(lambda: getattr(R, name)(*args, sheet.cells)), (name, args)
    return by_method


# ---- random sheets ----

# Short pieces so that patterns and values meet the texts often.
PIECES = ["a", "b", "ab", "é", "€", "𝄞", ".", "(", "\\", "\x00", " ", "\t", "\xa0", "\u3000", "\u2028", "Total",
          "1", "2.5", "-"]
texts = st.lists(st.sampled_from(PIECES + list(WHITE[:6])), max_size=6).map("".join)
# (value, data type): the reader types a value by its text unless the type is "s".
values = st.one_of(
    st.tuples(texts, st.just("s")),
    st.tuples(st.one_of(texts, st.none()), st.sampled_from(["n", "General", "f", "custom"])),
    st.tuples(st.integers(-(2**40), 2**40), st.just("n")),
    st.tuples(st.floats(allow_nan=False, allow_infinity=False), st.just("n")),
    st.tuples(st.booleans(), st.just("b")),
    st.tuples(st.datetimes().map(lambda d: d.strftime("%Y-%m-%d %H:%M:%S")), st.just("d")),
)
coordinates = st.tuples(st.sampled_from([0, 1, 2, 3, 7, 4294967295]), st.sampled_from([0, 1, 2, 3, 27, 65535]))
random_sheets = st.lists(
    st.tuples(coordinates, values, st.sampled_from([None, "=SUM(A1:A3)", "=B2"])),
    max_size=25,
    unique_by=lambda item: item[0],
)


def patterns(sheet):
    """Literals taken from the sheet's texts, so that they are found, and others."""
    found = [c.value for c in sheet.cells]
    parts = st.sampled_from(found).flatmap(
        lambda t: st.tuples(st.integers(0, len(t)), st.integers(0, len(t))).map(lambda ij: t[min(ij):max(ij)]))
    return st.one_of(parts, texts) if found else texts


def search_values(sheet):
    """Values for the trimmed equality: the sheet's texts padded with white space, and others."""
    found = [c.value for c in sheet.cells]
    padded = st.tuples(st.sampled_from(found), st.sampled_from(["", " ", "\u3000", "\t\n"])).map(
        lambda tp: tp[1] + tp[0] + tp[1])
    return st.one_of(padded, texts) if found else texts


ROW_ARG = st.sampled_from([0, 1, 2, 3, 7, 4294967295])
COL_ARG = st.sampled_from([0, 1, 2, 3, 27, 65535])
ARGUMENTS = {
    "find_cell_by_coords": lambda s: st.tuples(ROW_ARG, COL_ARG),
    "find_value_by_coords": lambda s: st.tuples(ROW_ARG, COL_ARG),
    "find_cell_by_regex": lambda s: st.tuples(patterns(s)),
    "find_cell_by_str": lambda s: st.tuples(search_values(s)),
    "find_cell_by_letter": lambda s: st.tuples(st.one_of(
        st.tuples(ROW_ARG, st.sampled_from([1, 2, 3, 27])).map(lambda rc: get_letter_coordinate(*rc)),
        st.sampled_from(["", "B", "3", "ZZZZ1"]))),
    "find_cells_by_regex": lambda s: st.tuples(patterns(s)),
    "find_cells_by_str": lambda s: st.tuples(search_values(s)),
    "find_cells_for_rows_by_regex": lambda s: st.tuples(patterns(s), COL_ARG),
    "find_cells_for_cols_by_regex": lambda s: st.tuples(patterns(s), ROW_ARG),
    "find_cells_multi_regex": lambda s: st.tuples(patterns(s), patterns(s)),
    "find_cells_between_regex": lambda s: st.tuples(patterns(s), patterns(s)),
    "find_cells_range_rows": lambda s: st.tuples(ROW_ARG, ROW_ARG),
    "find_cells_range_cols": lambda s: st.tuples(COL_ARG, COL_ARG),
    "find_values_by_col_rows": lambda s: st.tuples(COL_ARG, st.lists(ROW_ARG, max_size=4)),
    "find_values_by_row_cols": lambda s: st.tuples(ROW_ARG, st.lists(COL_ARG, max_size=4)),
}


@pytest.mark.parametrize("name", ARGUMENTS)
@settings(max_examples=60, deadline=None)
@given(places=random_sheets, data=st.data())
def test_methods_find_what_the_functions_find_over_the_cells(name, places, data):
    sheet = sheet_of([{"row": r, "column": c, "value": value, "formula": formula, "data_type": data_type}
                      for (r, c), (value, data_type), formula in places])
    same_through_both(sheet, name, data.draw(ARGUMENTS[name](sheet)))


# ---- a sheet large enough for the worker pool ----

# Four pieces of work and some: texts that end in "ab" are followed by texts
# that begin with "c", so that a literal running across two texts would be
# found if the search did not stop at the end of each text.
SIZE = 4 * 16384 + 4321
LONG = "x" * 70_000 + "needle"  # longer than a window of the literal search
LONG_WHITE = " " * 70_000 + "Total" + "\u3000" * 25_000  # more white space than is kept per text


def big_cells():
    rng = random.Random(11)
    cells = []
    for i in range(SIZE):
        kind = i % 7
        if kind == 0:
            value, data_type = rng.choice(["xab", "ab", "a b", "needle x"]), "s"
        elif kind == 1:
            value, data_type = rng.choice(["cd", "c", "bc", " Total\t", "Total"]), "s"
        elif kind == 2:
            value, data_type = rng.randint(-10**6, 10**6), "n"
        elif kind == 3:
            value, data_type = rng.uniform(-1e4, 1e4), "n"
        elif kind == 4:
            value, data_type = rng.choice([True, False, None, "", "\u3000 "]), "b"
        elif kind == 5:
            value, data_type = f"2024-0{rng.randint(1, 9)}-1{rng.randint(0, 9)} 12:00:00", "d"
        else:
            value, data_type = rng.choice(["Begin", "End", "é€𝄞", "Total\u2028", "tail"]), "s"
        cells.append({"row": i // 16 + 1, "column": i % 16 + 1, "value": value, "formula": None,
                      "data_type": data_type})
    cells[20_000]["value"] = LONG
    cells[50_000]["value"] = LONG_WHITE
    return cells


@pytest.fixture(scope="module")
def big():
    return sheet_of(big_cells())


@pytest.fixture(scope="module")
def big_live(big):
    """A writable sheet with the same texts, searched cell by cell under the cell locks."""
    sheet = tabrix.Book().add_sheet("Live")
    for c in big.cells:
        sheet.cell(c.row, c.column, c.value)
    return sheet


LARGE_SEARCHES = [
    ("find_cell_by_regex", ("needle",)),
    ("find_cell_by_regex", ("bc",)),
    ("find_cell_by_regex", ("x" * 65 + "needle",)),
    ("find_cell_by_str", ("Total",)),
    ("find_cell_by_str", ("\u3000",)),
    ("find_cell_by_letter", ("D3000",)),
    ("find_cell_by_coords", (4000, 16)),
    ("find_value_by_coords", (1250, 1)),
    ("find_cells_by_regex", ("bc",)),
    ("find_cells_by_regex", ("abc",)),
    ("find_cells_by_regex", ("",)),
    ("find_cells_by_regex", ("é€",)),
    ("find_cells_by_regex", ("x" * 65 + "needle",)),
    ("find_cells_by_str", ("Total",)),
    ("find_cells_by_str", ("",)),
    ("find_cells_for_rows_by_regex", ("1", 3)),
    ("find_cells_for_cols_by_regex", ("a", 3000)),
    ("find_cells_multi_regex", ("Begin", "End")),
    ("find_cells_multi_regex", ("needle", "Total")),
    ("find_cells_between_regex", ("needle", "é€")),
    ("find_cells_between_regex", ("nothing", "End")),
    ("find_cells_range_rows", (1000, 3000)),
    ("find_cells_range_cols", (15, 16)),
    ("find_values_by_col_rows", (7, [5, 4321, 9999, 1])),
    ("find_values_by_row_cols", (4000, [16, 1, 3])),
]


@pytest.mark.parametrize("name, args", LARGE_SEARCHES)
def test_large_sheet_methods_find_what_the_functions_find(big, big_live, name, args):
    found = same_through_both(big, name, args)
    if hasattr(big_live, name):
        assert outcome(lambda: getattr(big_live, name)(*args)) == found


def test_large_sheet_literals_and_trimming_against_python(big):
    cells = big.cells

    def check(found, first, test):
        expected = [(c.row, c.column) for c in cells if test(c.value)]
        assert [(c.row, c.column) for c in found] == expected
        assert ((first.row, first.column) if first else None) == (expected[0] if expected else None)

    for literal in ("bc", "abc", "a", "a b", "xx", "needle", "x" * 65 + "needle", "é€𝄞", "2024-0", "\u3000 ", "zz"):
        check(big.find_cells_by_regex(literal), big.find_cell_by_regex(literal), lambda text: literal in text)
    for value in ("Total", "", "c", "é€𝄞", "zz"):
        check(big.find_cells_by_str(value), big.find_cell_by_str(value), lambda text: text.strip(WHITE) == value)


def test_first_searches_from_many_threads_lay_the_sheet_out_once():
    finder = Finder([{"name": "S", "sheet_state": "", "merge_cells": None, "cells": big_cells()}])
    expected = outcome(lambda: R.find_cells_by_regex("bc", finder.sheets[0].cells))
    barrier = threading.Barrier(6)
    seen, errors = [], []

    def work(sheet):
        try:
            barrier.wait()
            seen.append(outcome(lambda: sheet.find_cells_by_regex("bc")))
        except BaseException as error:  # noqa: BLE001
            errors.append(error)

    # Each thread has a ReadableSheet object of its own over the same sheet.
    threads = [threading.Thread(target=work, args=(finder.sheets[0],)) for _ in range(6)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert errors == [] and seen == [expected] * 6
