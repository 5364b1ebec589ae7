import random
import threading

import pytest

import tabrix
from tabrix import InternalFailure
from tabrix import readable as R
from tabrix.readable import Finder, ReadableCell




def cell(row, column, value, data_type="s"):
    return {"row": row, "column": column, "value": value, "formula": None, "data_type": data_type}


def sheet_dict(cells=(), name="S", state="visible"):
    return {"name": name, "sheet_state": state, "merge_cells": None, "cells": list(cells)}


def readable(places, name="S"):
    """A readable sheet from (row, col, text) triples."""
    return Finder([sheet_dict([cell(r, c, v) for r, c, v in places], name)]).sheets[0]


def live(places):
    sheet = tabrix.Book().add_sheet("Live")
    for r, c, v in places:
        sheet.cell(r, c, v)
    return sheet


def listed(places):
    """ReadableCells in the order given (one sheet, so coordinates must be distinct)."""
    cells = {(c.row, c.column): c for c in readable(places).cells}
    return [cells[(r, c)] for r, c, _ in places]


def at(result):
    return [(c.row, c.column) for c in result]


def shape(result):
    """Comparable form of any search result."""
    if result is None or isinstance(result, str):
        return result
    if isinstance(result, list):
        return [shape(item) for item in result]
    return (result.row, result.column, result.value)


# Given out of order on purpose: the sheets sort them.
PLACES = [
    (4, 1, "Begin"), (1, 1, "Total\n"), (1, 2, "abc"), (1, 3, "xa.cy"),
    (2, 1, "x=1+1"), (2, 2, ""), (2, 3, "(note)"),
    (3, 1, "End"), (3, 2, " \t "), (3, 3, "total"),
    (4, 2, "abc"), (5, 3, "tail"),
]
TEXT = {(r, c): v for r, c, v in PLACES}
ROWS_1_TO_3 = [(r, c) for r in (1, 2, 3) for c in (1, 2, 3)]


@pytest.fixture(scope="module")
def common():
    return readable(PLACES)


@pytest.fixture
def common_live():
    return live(PLACES)


# name, arguments, expected (coordinates for cells, texts for values)
SEARCHES = [
    ("find_cell_by_coords", (2, 3), (2, 3)),
    ("find_cell_by_coords", (9, 9), None),
    ("find_value_by_coords", (2, 3), "(note)"),
    ("find_value_by_coords", (2, 2), ""),
    ("find_value_by_coords", (9, 9), None),
    ("find_cell_by_regex", ("abc",), (1, 2)),
    ("find_cell_by_regex", ("zzz",), None),
    ("find_cell_by_str", (" Total ",), (1, 1)),
    ("find_cell_by_str", ("zzz",), None),
    ("find_cell_by_letter", ("c2",), (2, 3)),
    ("find_cell_by_letter", ("Z99",), None),
    ("find_cells_by_regex", ("abc",), [(1, 2), (4, 2)]),
    ("find_cells_by_regex", ("zzz",), []),
    ("find_cells_by_str", ("",), [(2, 2), (3, 2)]),
    ("find_cells_for_rows_by_regex", ("a", 2), [(1, 1), (1, 2), (4, 2)]),
    ("find_cells_for_cols_by_regex", ("a", 3), [(1, 1), (1, 2), (1, 3), (3, 3)]),
    # 'x=1+1' comes while inside, so it is no second opening.
    ("find_cells_multi_regex", ("x", "total"), [(1, 3), (3, 3)]),
    ("find_cells_between_regex", ("x", "total"), ROWS_1_TO_3),
    ("find_cells_range_rows", (2, 3), [(2, 1), (2, 2), (2, 3), (3, 1), (3, 2), (3, 3)]),
    ("find_cells_range_cols", (3, 3), [(1, 3), (2, 3), (3, 3), (5, 3)]),
    ("find_values_by_col_rows", (1, [4, 2, 9]), ["x=1+1", "Begin"]),
    ("find_values_by_row_cols", (2, [3, 2]), ["", "(note)"]),
]
NOT_ON_SHEET = {"find_cell_by_coords", "find_values_by_col_rows", "find_values_by_row_cols"}


def expected_shape(expected):
    if isinstance(expected, tuple):
        return expected + (TEXT[expected],)
    if isinstance(expected, list) and expected and isinstance(expected[0], tuple):
        return [rc + (TEXT[rc],) for rc in expected]
    return expected


@pytest.mark.parametrize("name, args, expected", SEARCHES)
def test_every_entry_point(common, common_live, name, args, expected):
    wanted = expected_shape(expected)
    on_readable = getattr(common, name)(*args)
    assert shape(on_readable) == wanted
    assert shape(getattr(R, name)(*args, common.cells)) == wanted
    assert shape(getattr(R, name)(*args, cells=tuple(common.cells))) == wanted
    for found in on_readable if isinstance(on_readable, list) else [on_readable]:
        assert found is None or isinstance(found, (ReadableCell, str))
    if name in NOT_ON_SHEET:
        with pytest.raises(AttributeError):
            getattr(common_live, name)(*args)
        return
    on_sheet = getattr(common_live, name)(*args)
    assert shape(on_sheet) == wanted
    for found in on_sheet if isinstance(on_sheet, list) else [on_sheet]:
        assert found is None or isinstance(found, (tabrix.Cell, str))


def test_keywords_by_name(common):
    assert at(R.find_cells_range_rows(end_row=1, cells=common.cells, start_row=1)) == [(1, 1), (1, 2), (1, 3)]
    assert common.find_values_by_row_cols(cols=[1], row=4) == ["Begin"]
    with pytest.raises(TypeError, match="unexpected keyword argument 'pattern'"):
        common.find_cells_by_regex(pattern="a")


# ---- order of the caller's list ----

FILTERS = [
    ("find_cells_by_regex", ("a",)),
    ("find_cells_by_str", ("",)),
    ("find_cells_for_rows_by_regex", ("t", 2)),
    ("find_cells_for_cols_by_regex", ("", 3)),
    ("find_cells_range_rows", (2, 4)),
    ("find_cells_range_cols", (2, 3)),
]


@pytest.mark.parametrize("name, args", FILTERS)
def test_filters_follow_the_callers_order_and_keep_repeats(common, name, args):
    matches = set(at(getattr(common, name)(*args)))
    cells = common.cells
    random.Random(3).shuffle(cells)
    cells += cells[:5]  # the same cells again
    expected = [(c.row, c.column) for c in cells if (c.row, c.column) in matches]
    assert at(getattr(R, name)(*args, cells)) == expected


def test_first_match_in_the_callers_order():
    cells = listed([(4, 2, "abc"), (1, 2, "xabc"), (3, 1, " Total "), (1, 1, "Total")])
    assert at([R.find_cell_by_regex("abc", cells)]) == [(4, 2)]
    assert at([R.find_cell_by_str("Total", cells)]) == [(3, 1)]
    assert at([R.find_cell_by_str("Total", cells[::-1])]) == [(1, 1)]


def test_same_cell_twice():
    one, other = listed([(1, 1, "Total"), (2, 1, "other")])
    cells = [other, one, one]
    assert at(R.find_cells_by_str("Total", cells)) == [(1, 1), (1, 1)]
    assert at(R.find_cells_range_cols(1, 1, cells)) == [(2, 1), (1, 1), (1, 1)]
    assert R.find_values_by_col_rows(1, [1], cells) == ["Total", "Total"]
    assert at([R.find_cell_by_coords(1, 1, cells)]) == [(1, 1)]


def test_value_lists_follow_the_list_not_the_numbers():
    cells = listed([(5, 2, "five"), (3, 2, "three"), (3, 1, "left")])
    assert R.find_values_by_col_rows(2, [3, 5], cells) == ["five", "three"]
    assert R.find_values_by_row_cols(3, [1, 2], cells) == ["three", "left"]


def test_sheet_searches_use_row_then_column_order():
    places = [(3, 1, "k"), (1, 5, "k"), (2, 2, "k"), (1, 2, "k"), (10, 1, "k")]
    expected = [(1, 2), (1, 5), (2, 2), (3, 1), (10, 1)]
    assert at(readable(places).find_cells_by_str("k")) == expected
    assert at(live(places).find_cells_by_str("k")) == expected
    assert at([live(places).find_cell_by_regex("k")]) == [(1, 2)]


# ---- literal patterns ----

TEXTS = ["abc", "xa.cy", "x=1+1", "11", "(", "a(b", "", "A.C", "a\\b", "q#$()*+.?[\\]^{|}q",
         "é.ü", "line\nnext", "a-&~b", "aaa", "c|x"]
PATTERNS = ["a.c", "1+1", "(", "", "#$()*+.?[\\]^{|}", "\\", "A.C", "\\d", ".", "^a", "c$", "c|x", "a{2}",
            "[a]", "é.", "\n", "-&~", "a*", "?", "x=1", "é"]


@pytest.fixture(scope="module")
def text_cells():
    return listed([(i + 1, 1, text) for i, text in enumerate(TEXTS)])


@pytest.mark.parametrize("pattern", PATTERNS)
def test_literal_patterns(text_cells, pattern):
    expected = [text for text in TEXTS if pattern in text]
    assert [c.value for c in R.find_cells_by_regex(pattern, text_cells)] == expected
    assert [c.value for c in R.find_cells_for_rows_by_regex(pattern, 65535, text_cells)] == expected
    assert [c.value for c in R.find_cells_for_cols_by_regex(pattern, 4294967295, text_cells)] == expected
    first = R.find_cell_by_regex(pattern, text_cells)
    assert (first and first.value) == (expected[0] if expected else None)


def test_literal_patterns_in_markers():
    cells = listed([(1, 1, "x"), (2, 1, "a.c"), (3, 1, "abc"), (4, 1, "(end)"), (5, 1, "y")])
    assert at(R.find_cells_multi_regex("a.c", "(end)", cells)) == [(2, 1), (4, 1)]
    assert at(R.find_cells_between_regex("a.c", "(end)", cells)) == [(2, 1), (3, 1), (4, 1)]


def test_empty_pattern_matches_empty_cells(common):
    assert len(common.find_cells_by_regex("")) == len(PLACES)
    assert (2, 2) in at(R.find_cells_by_regex("", common.cells))


# ---- trimmed equality ----

WHITE = ("\t\n\x0b\x0c\r \x85\xa0\u1680\u2000\u2001\u2002\u2003\u2004\u2005\u2006\u2007\u2008\u2009\u200a"
         "\u2028\u2029\u202f\u205f\u3000")
STR_TEXTS = ["Total\n", "total", " Total ", "To tal", "", " \t\r\n", WHITE, "\xa0Total\u3000", "\u200bTotal",
             "\x1cTotal", "\ufeffTotal", "\u0085Total\u2029", "Total\x1f", "TOTAL"]
VALUES = [" Total ", "total", "", "   ", WHITE, "\u2003Total\u2028", "To tal", "\u200bTotal", "Total\x1f", "Tot"]


@pytest.fixture(scope="module")
def str_cells():
    return listed([(i + 1, 1, text) for i, text in enumerate(STR_TEXTS)])


@pytest.mark.parametrize("value", VALUES)
def test_trimmed_equality(str_cells, value):
    expected = [t for t in STR_TEXTS if t.strip(WHITE) == value.strip(WHITE)]
    assert [c.value for c in R.find_cells_by_str(value, str_cells)] == expected
    first = R.find_cell_by_str(value, str_cells)
    assert (first and first.value) == (expected[0] if expected else None)


def test_each_white_space_character_is_trimmed(str_cells):
    for char in WHITE:
        assert R.find_cell_by_str(char + "Total" + char, str_cells).value == "Total\n", hex(ord(char))


def test_empty_value_matches_empty_cells():
    sheet = Finder([sheet_dict([cell(1, 1, None, "n"), cell(1, 2, "x"), cell(2, 1, " ")])]).sheets[0]
    assert at(sheet.find_cells_by_str("")) == [(1, 1), (2, 1)]
    assert at(sheet.find_cells_by_str("\u3000")) == [(1, 1), (2, 1)]


# ---- bounds ----


@pytest.mark.parametrize(
    "name, args, expected",
    [
        ("find_cells_for_rows_by_regex", ("", 0), []),
        ("find_cells_for_rows_by_regex", ("", 2), [(0, 2), (1, 1), (1, 2), (3, 1), (3, 2), (4294967295, 1)]),
        ("find_cells_for_cols_by_regex", ("", 0), [(0, 2), (0, 65535)]),
        ("find_cells_for_cols_by_regex", ("", 1), [(0, 2), (0, 65535), (1, 1), (1, 2), (1, 3)]),
        ("find_cells_range_rows", (3, 1), []),
        ("find_cells_range_rows", (3, 3), [(3, 1), (3, 2), (3, 3)]),
        ("find_cells_range_rows", (0, 0), [(0, 2), (0, 65535)]),
        ("find_cells_range_rows", (4294967295, 4294967295), [(4294967295, 1)]),
        ("find_cells_range_cols", (3, 2), []),
        ("find_cells_range_cols", (65535, 65535), [(0, 65535)]),
        ("find_cells_range_cols", (3, 65535), [(0, 65535), (1, 3), (3, 3)]),
    ],
)
def test_bounds(name, args, expected):
    places = [(r, c, "v") for r, c in [(0, 2), (0, 65535), (1, 1), (1, 2), (1, 3), (3, 1), (3, 2), (3, 3),
                                        (4294967295, 1)]]
    sheet = readable(places)
    assert at(getattr(sheet, name)(*args)) == expected
    assert at(getattr(R, name)(*args, sheet.cells)) == expected


# ---- marker scans ----

BEGIN_END = [(1, 1, "Begin"), (2, 1, "Begin"), (3, 1, "End"), (4, 1, "Begin"), (2, 2, "in"), (3, 5, "in"),
             (4, 2, "out"), (0, 1, "out")]


def test_marker_example():
    sheet = readable(BEGIN_END)
    assert at(sheet.find_cells_multi_regex("Begin", "End")) == [(1, 1), (3, 1), (4, 1)]
    assert at(sheet.find_cells_between_regex("Begin", "End")) == [(1, 1), (2, 1), (2, 2), (3, 1), (3, 5)]
    on_sheet = live(BEGIN_END)
    assert at(on_sheet.find_cells_multi_regex("Begin", "End")) == [(1, 1), (3, 1), (4, 1)]
    assert at(on_sheet.find_cells_between_regex("Begin", "End")) == [(1, 1), (2, 1), (2, 2), (3, 1), (3, 5)]


@pytest.mark.parametrize(
    "places, multi, between",
    [
        # no opening marker: a lone closing text is no marker
        ([(1, 1, "End"), (2, 1, "x")], [], []),
        # no closing marker: everything from the opening row down, its whole row included
        ([(1, 1, "a"), (2, 1, "x"), (2, 2, "Begin"), (3, 1, "y")], [(2, 2)], [(2, 1), (2, 2), (3, 1)]),
        # a text matching both opens only; the next closing text closes
        ([(1, 1, "BeginEnd"), (2, 1, "End"), (3, 1, "z")], [(1, 1), (2, 1)], [(1, 1), (2, 1)]),
        # closing in a lower row than the opening one: empty interval
        ([(5, 1, "Begin"), (2, 1, "End"), (3, 1, "z")], [(5, 1), (2, 1)], []),
        # cells before the opening in the list but inside its rows are kept, in list order
        ([(2, 1, "mid"), (1, 1, "Begin"), (3, 1, "End"), (9, 1, "out"), (2, 2, "mid")],
         [(1, 1), (3, 1)], [(2, 1), (1, 1), (3, 1), (2, 2)]),
        # only the first pair decides
        ([(1, 1, "Begin"), (2, 1, "End"), (3, 1, "gap"), (4, 1, "Begin"), (5, 1, "End")],
         [(1, 1), (2, 1), (4, 1), (5, 1)], [(1, 1), (2, 1)]),
        ([], [], []),
    ],
)
def test_marker_scans_over_lists(places, multi, between):
    cells = listed(places)
    assert at(R.find_cells_multi_regex("Begin", "End", cells)) == multi
    assert at(R.find_cells_between_regex("Begin", "End", cells)) == between


# ---- value lists and coordinates ----


@pytest.fixture(scope="module")
def values_sheet():
    return Finder([sheet_dict([cell(5, 2, "five"), cell(3, 2, None, "n"), cell(4, 2, 4.0, "n"),
                               cell(3, 1, "left")])]).sheets[0]


@pytest.mark.parametrize(
    "col, rows, expected",
    [
        (2, [5, 3], ["", "five"]),
        (2, [5, 5, 5], ["five"]),
        (2, [4, 9], ["4"]),
        (2, [], []),
        (7, [3, 4, 5], []),
        (1, (3,), ["left"]),
    ],
)
def test_values_by_col_rows(values_sheet, col, rows, expected):
    assert values_sheet.find_values_by_col_rows(col, rows) == expected
    assert R.find_values_by_col_rows(col, rows, values_sheet.cells) == expected


@pytest.mark.parametrize(
    "row, cols, expected",
    [(3, [2, 1], ["left", ""]), (3, [1, 1], ["left"]), (3, [], []), (3, [9], []), (9, [1, 2], [])],
)
def test_values_by_row_cols(values_sheet, row, cols, expected):
    assert values_sheet.find_values_by_row_cols(row, cols) == expected
    assert R.find_values_by_row_cols(row, cols, values_sheet.cells) == expected


def test_value_by_coords_none_only_without_a_cell(values_sheet):
    for search in (values_sheet.find_value_by_coords,
                   lambda r, c: R.find_value_by_coords(r, c, values_sheet.cells)):
        assert search(3, 2) == ""
        assert search(4, 2) == "4"
        assert search(3, 3) is None
    sheet = live([(1, 1, "x")])
    sheet.cell(2, 2)
    assert (sheet.find_value_by_coords(2, 2), sheet.find_value_by_coords(3, 3)) == ("", None)


# ---- letter references ----


@pytest.fixture(scope="module")
def letter_cells():
    return readable([(3, 2, "b3"), (10, 4, "d10"), (7, 27, "aa7"), (0, 1, "a0"), (1, 18278, "zzz1")])


@pytest.mark.parametrize(
    "letter, expected",
    [("b3", (3, 2)), ("B3", (3, 2)), ("$D$10", (10, 4)), ("d$10", (10, 4)), ("B3:D9", (3, 2)),
     ("B3 total", (3, 2)), ("AA007", (7, 27)), ("A0", (0, 1)), ("ZZZ1", (1, 18278)), ("C3", None)],
)
def test_letter_references(letter_cells, letter, expected):
    expected = [expected] if expected else []
    found = letter_cells.find_cell_by_letter(letter)
    assert at([found] if found else []) == expected
    found = R.find_cell_by_letter(letter, letter_cells.cells)
    assert at([found] if found else []) == expected


@pytest.mark.parametrize("letter", ["B", "3", "12", "", " B3", "$$B3", "ABCD1", "A4294967296", "CRXO1"])
def test_failing_letter_references(letter_cells, letter):
    failure = InternalFailure
    with pytest.raises(failure):
        R.find_cell_by_letter(letter, [])
    with pytest.raises(failure):
        letter_cells.find_cell_by_letter(letter)
    with pytest.raises(failure):
        live([(1, 1, "x")]).find_cell_by_letter(letter)


# ---- argument errors ----


def test_cells_argument_conversion(common):
    cells = common.cells
    with pytest.raises(TypeError, match="^argument 'cells': a str cannot be taken as a list$"):
        R.find_cells_by_regex("a", "abc")
    with pytest.raises(TypeError, match="^argument 'cells': 'int' object cannot be converted to 'Sequence'$"):
        R.find_cells_by_regex("a", 5)
    stray = live([(1, 2, "abc")]).cell(1, 2)
    with pytest.raises(TypeError, match="^argument 'cells': 'Cell' object cannot be converted to 'ReadableCell'$"):
        R.find_cells_by_regex("abc", [cells[0], stray, cells[1]])
    with pytest.raises(TypeError, match="^argument 'cells': 'NoneType' object cannot be converted to 'ReadableCell'$"):
        R.find_cell_by_coords(1, 1, [None])
    assert at(R.find_cells_by_regex("abc", tuple(cells))) == [(1, 2), (4, 2)]


@pytest.mark.parametrize(
    "call, message",
    [
        (lambda s: R.find_values_by_col_rows(1, "12", s.cells), "^argument 'rows': a str cannot be taken as a list$"),
        (lambda s: s.find_values_by_row_cols(1, "12"), "^argument 'cols': a str cannot be taken as a list$"),
        (lambda s: s.find_values_by_row_cols(1, [1, "2"]), "^argument 'cols': "),
        (lambda s: R.find_cells_by_regex(5, s.cells), "^argument 'regex': 'int' object cannot be converted to 'str'$"),
        (lambda s: s.find_cell_by_str(None), "^argument 'value': 'NoneType' object cannot be converted to 'str'$"),
        (lambda s: s.find_cell_by_letter(b"B3"), "^argument 'letter': "),
        (lambda s: R.find_cells_multi_regex("a", 1, s.cells), "^argument 'after_regex': "),
        (lambda s: s.find_cells_range_rows("1", 2), "^argument 'start_row': 'str' object cannot be interpreted"),
        (lambda s: R.find_cells_for_rows_by_regex("a", 1.0, s.cells), "^argument 'col_stop': "),
    ],
)
def test_argument_type_errors(common, call, message):
    with pytest.raises(TypeError, match=message):
        call(common)


@pytest.mark.parametrize(
    "call",
    [
        # the bad number fails before the refused cells, the refused pattern or any search
        lambda s: R.find_cell_by_coords(-1, 1, "not cells"),
        lambda s: R.find_value_by_coords(1, 65536, "not cells"),
        lambda s: R.find_cells_for_rows_by_regex("x" * 40_000, 65536, []),
        lambda s: R.find_cells_for_cols_by_regex("x" * 40_000, -1, []),
        lambda s: R.find_values_by_col_rows(1, [3, -1], "not cells"),
        lambda s: R.find_values_by_row_cols(1, [65536], "not cells"),
        lambda s: R.find_cells_range_rows(0, 4294967296, "not cells"),
        lambda s: s.find_cell_by_coords(-1, 1),
        lambda s: s.find_value_by_coords(1, 65536),
        lambda s: s.find_cells_range_cols(0, 65536),
        lambda s: live([]).find_cells_for_rows_by_regex("x" * 40_000, 65536),
        lambda s: live([]).find_value_by_coords(-1, 1),
    ],
)
def test_numbers_out_of_range(common, call):
    with pytest.raises(OverflowError):
        call(common)


@pytest.mark.parametrize(
    "call, message",
    [
        (lambda s: R.find_cells_by_regex(), "^find_cells_by_regex\\(\\) missing 2 required positional arguments: "
                                            "'regex' and 'cells'$"),
        (lambda s: R.find_cells_multi_regex("a"), "^find_cells_multi_regex\\(\\) missing 2 required positional "
                                                  "arguments: 'after_regex' and 'cells'$"),
        (lambda s: R.find_cell_by_coords(1), "^find_cell_by_coords\\(\\) missing 2 required positional arguments: "
                                             "'col' and 'cells'$"),
        (lambda s: s.find_cells_by_regex(), "^ReadableSheet.find_cells_by_regex\\(\\) missing 1 required positional "
                                            "argument: 'regex'$"),
        (lambda s: s.find_values_by_col_rows(), "^ReadableSheet.find_values_by_col_rows\\(\\) missing 2 required "
                                                "positional arguments: 'col' and 'rows'$"),
        (lambda s: live([]).find_cells_by_regex(), "^Sheet.find_cells_by_regex\\(\\) missing 1 required positional "
                                                   "argument: 'regex'$"),
        (lambda s: s.find_cell_by_str("a", "b"), "^ReadableSheet.find_cell_by_str\\(\\) takes 1 positional "
                                                 "arguments but 2 were given$"),
        (lambda s: R.find_cell_by_str("a", [], []), "^find_cell_by_str\\(\\) takes 2 positional arguments but 3 "
                                                    "were given$"),
    ],
)
def test_missing_and_surplus_arguments(common, call, message):
    with pytest.raises(TypeError, match=message):
        call(common)


# ---- refused patterns ----

TOO_LONG = "x" * 40_000
PATTERN_SEARCHES = [
    ("find_cell_by_regex", lambda p: (p,)),
    ("find_cells_by_regex", lambda p: (p,)),
    ("find_cells_for_rows_by_regex", lambda p: (p, 65535)),
    ("find_cells_for_cols_by_regex", lambda p: (p, 4294967295)),
    ("find_cells_multi_regex", lambda p: (p, "End")),
    ("find_cells_multi_regex", lambda p: ("Begin", p)),
    ("find_cells_between_regex", lambda p: (p, "End")),
    ("find_cells_between_regex", lambda p: ("Begin", p)),
]


@pytest.mark.parametrize("name, make_args", PATTERN_SEARCHES)
def test_refused_patterns(common, common_live, name, make_args):
    args = make_args(TOO_LONG)
    for search in (lambda: getattr(R, name)(*args, []),  # even with nothing to search
                   lambda: getattr(R, name)(*args, common.cells),
                   lambda: getattr(common, name)(*args),
                   lambda: getattr(common_live, name)(*args)):
        with pytest.raises(RuntimeError, match="^Error compiling regex: "):
            search()
    # everything stays usable
    assert shape(getattr(common, name)(*make_args("a"))) == shape(getattr(R, name)(*make_args("a"), common.cells))
    assert common_live.find_cells_by_str("abc") != []


def test_long_patterns_below_the_limit_are_literal():
    text = "(.)" * 10_000  # 30,000 characters, each special one escaped
    cells = listed([(1, 1, "x" + text + "y"), (2, 1, "abc" * 10_000)])
    assert at(R.find_cells_by_regex(text, cells)) == [(1, 1)]


@pytest.mark.parametrize("unit, length", [("a", 63), ("a", 64), ("a", 65), ("a", 66), ("a", 300), ("a", 30_000),
                                          ("é", 32), ("é", 33), ("é", 300)])
def test_long_literals_over_long_texts(unit, length):
    # Needles of repeated units, so that a partial match is found at almost every place.
    needle = unit * (length - 1) + "b"
    texts = [needle, unit * (3 * length), unit * (3 * length) + "b", needle[:-1], "b" + needle[:-1],
             "x" * length + needle + "x" * length, needle[1:], needle + needle, "", unit * length + "b"]
    cells = listed([(i + 1, 1, text) for i, text in enumerate(texts)])
    expected = [i + 1 for i, text in enumerate(texts) if needle in text]
    assert [c.row for c in R.find_cells_by_regex(needle, cells)] == expected
    assert R.find_cell_by_regex(needle, cells[1:]).row == expected[1]


def test_before_pattern_is_compiled_first():
    def message(call):
        with pytest.raises(RuntimeError) as caught:
            call()
        return str(caught.value)

    before, after = "a" * 40_000, "b" * 50_000
    alone_before = message(lambda: R.find_cells_by_regex(before, []))
    alone_after = message(lambda: R.find_cells_by_regex(after, []))
    assert alone_before != alone_after
    assert message(lambda: R.find_cells_multi_regex(before, after, [])) == alone_before
    assert message(lambda: R.find_cells_between_regex(before, after, [])) == alone_before


# ---- objects and records ----


def test_two_calls_give_distinct_objects_over_one_record(common):
    first, second = common.find_cell_by_regex("abc"), R.find_cell_by_regex("abc", common.cells)
    assert first is not second and shape(first) == shape(second)
    listed_twice = common.find_cells_by_regex("abc")
    assert all(a is not b for a, b in zip(listed_twice, common.find_cells_by_regex("abc")))
    given = common.cells[1]
    assert R.find_cell_by_coords(1, 2, [given]) is not given

    sheet = live(PLACES)
    one, other = sheet.find_cell_by_regex("abc"), sheet.find_cell_by_str("abc")
    assert one is not other
    one.value = "changed"
    assert other.value == "changed"


def test_readable_results_do_not_see_source_changes():
    source = live([(1, 1, "abc")])
    snapshot = Finder([source]).sheets[0]
    source.cell(1, 1).value = "zzz"
    assert snapshot.find_cell_by_regex("abc").value == "abc"
    assert snapshot.find_cell_by_regex("zzz") is None


def test_sheet_searches_see_live_changes():
    sheet = live([(1, 1, "abc"), (2, 1, "def")])
    target = sheet.cell(2, 1)
    assert sheet.find_cell_by_str("needle") is None
    target.value = "needle"
    found = sheet.find_cell_by_str("needle")
    assert (found.row, found.column) == (2, 1)
    assert sheet.find_value_by_coords(2, 1) == "needle"
    assert at(sheet.find_cells_by_regex("need")) == [(2, 1)]
    sheet.cell(0, 5, "needle too")
    assert at(sheet.find_cells_by_regex("needle")) == [(0, 5), (2, 1)]
    found.set_value_integer(7)  # a result writes the record the sheet holds
    assert sheet.find_cell_by_str("7").value == "7"
    assert sheet.find_cell_by_letter("B1") is None


def test_results_outlive_the_callers_list():
    cells = listed([(1, 1, "abc"), (2, 1, "abd")])
    found = R.find_cells_by_regex("ab", cells)
    del cells[:]
    assert [c.value for c in found] == ["abc", "abd"]


# ---- large inputs over the worker pool ----

SIZE = 100_000
NEEDLES = {99_950: "needle-3", 99_990: "needle-1", 99_999: "needle-2", 99_993: "x needle-4"}


@pytest.fixture(scope="module")
def big_sheet():
    cells = [cell(i // 10 + 1, i % 10 + 1, NEEDLES.get(i, f"v{i}")) for i in range(SIZE)]
    return Finder([sheet_dict(cells, "Big")]).sheets[0]


@pytest.fixture(scope="module")
def big_cells(big_sheet):
    return big_sheet.cells


def test_few_late_matches_in_a_large_list(big_sheet, big_cells):
    expected = [(c.row, c.column) for c in big_cells if "needle" in c.value]
    assert len(expected) == len(NEEDLES)
    assert at(R.find_cells_by_regex("needle", big_cells)) == expected
    assert at(big_sheet.find_cells_by_regex("needle")) == expected
    assert at([R.find_cell_by_regex("needle", big_cells)]) == expected[:1]
    only = [(c.row, c.column) for c in big_cells if c.value.strip() == "needle-2"]
    assert at(R.find_cells_by_str("needle-2", big_cells)) == only
    assert at([big_sheet.find_cell_by_str("needle-2")]) == only
    last = big_cells[-1]
    assert at([R.find_cell_by_coords(last.row, last.column, big_cells)]) == [(last.row, last.column)]


@pytest.mark.parametrize("seed", [1, 2, 3])
def test_large_shuffled_list_matches_an_oracle(big_cells, seed):
    cells = list(big_cells)
    random.Random(seed).shuffle(cells)
    key = lambda c: (c.row, c.column)  # noqa: E731

    def first(test):
        return next((key(c) for c in cells if test(c)), None)

    found = R.find_cell_by_regex("needle", cells)
    assert key(found) == first(lambda c: "needle" in c.value)  # lowest position, not first found
    found = R.find_cell_by_regex("7", cells)
    assert key(found) == first(lambda c: "7" in c.value)
    assert at(R.find_cells_by_regex("77", cells)) == [key(c) for c in cells if "77" in c.value]
    assert at(R.find_cells_for_rows_by_regex("9", 3, cells)) == [
        key(c) for c in cells if c.column <= 3 and "9" in c.value]
    assert at(R.find_cells_range_rows(500, 600, cells)) == [key(c) for c in cells if 500 <= c.row <= 600]
    rows = list(range(1, SIZE // 10, 7))
    wanted = set(rows)
    assert R.find_values_by_col_rows(4, rows, cells) == [c.value for c in cells if c.column == 4 and c.row in wanted]


def test_long_value_lists_match_an_oracle(big_sheet, big_cells):
    cells = list(big_cells)
    random.Random(4).shuffle(cells)
    rng = random.Random(5)
    rows = rng.sample(range(1, SIZE // 10 + 1), 3_000) * 2 + [0, SIZE, 4294967295]
    cols = [3, 1, 3, 9, 0, 11, 65535] * 3
    rng.shuffle(rows)
    for row in (7, 9_999):
        assert R.find_values_by_row_cols(row, cols, cells) == [
            c.value for c in cells if c.row == row and c.column in set(cols)]
        assert big_sheet.find_values_by_row_cols(row, cols) == [
            c.value for c in big_cells if c.row == row and c.column in set(cols)]
    wanted = set(rows)
    assert R.find_values_by_col_rows(9, rows, cells) == [c.value for c in cells if c.column == 9 and c.row in wanted]
    assert big_sheet.find_values_by_col_rows(9, rows) == [
        c.value for c in big_cells if c.column == 9 and c.row in wanted]


def test_several_matches_the_lowest_position_wins(big_cells):
    # Matches placed far apart, so that they fall into different pieces of work.
    cells = list(big_cells)
    needles = [c for c in cells if "needle" in c.value]
    rest = [c for c in cells if "needle" not in c.value]
    for position, needle in zip([SIZE - 1, 80_000, 55_000, 31_000], needles):
        rest.insert(position, needle)
    lowest = min((rest.index(n), n.value) for n in needles)[1]
    assert R.find_cell_by_regex("needle", rest).value == lowest
    assert R.find_cell_by_str(lowest, rest).value == lowest


# ---- threads ----


def test_module_searches_in_several_threads(big_cells):
    cells = list(big_cells)
    random.Random(9).shuffle(cells)
    expected = (at(R.find_cells_by_regex("99", cells)), shape(R.find_cell_by_regex("needle", cells)),
                R.find_values_by_row_cols(100, [1, 5, 10], cells))
    barrier = threading.Barrier(6)
    seen, errors = [], []

    def work():
        try:
            barrier.wait()
            for _ in range(8):
                seen.append((at(R.find_cells_by_regex("99", cells)), shape(R.find_cell_by_regex("needle", cells)),
                             R.find_values_by_row_cols(100, [1, 5, 10], cells)))
        except BaseException as error:  # noqa: BLE001
            errors.append(error)

    threads = [threading.Thread(target=work) for _ in range(6)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert errors == []
    assert len(seen) == 48 and all(result == expected for result in seen)


# ---- sheet searches ----

NAMES = ["Data", "data", "Data", "Q1", "Q5", "Q12", "abab", "x-Total", " Data", "Q3"]


@pytest.fixture
def finder():
    # The state tells the sheets apart by position.
    return Finder([sheet_dict(name=name, state=f"s{i}") for i, name in enumerate(NAMES)])


def positions(sheets):
    return [int(s.sheet_state[1:]) for s in sheets]


@pytest.mark.parametrize(
    "names, with_names",
    [
        (["Data"], [0, 2]),
        (["Data", "Data"], [0, 2]),
        (("Q5", "data"), [1, 4]),
        (["DATA", "Data ", "Q"], []),
        ([" Data"], [8]),
        ([], []),
    ],
)
def test_name_lists(finder, names, with_names):
    assert positions(finder.get_sheets_with_names(names)) == with_names
    assert positions(finder.get_sheets_without_names(names)) == [i for i in range(len(NAMES)) if i not in with_names]


def test_long_name_lists_match_an_oracle():
    rng = random.Random(6)
    choices = [f"Sheet {i}" for i in range(400)] + ["sheet 1", "Sheet 1 ", "", "Ωmega"]
    names = [rng.choice(choices) for _ in range(3_000)]
    finder = by_position(names)
    for name_list in (rng.sample(choices, 150) * 2 + ["absent"], choices, [""], ["Ωmega", "Sheet 1"]):
        listed_names = set(name_list)
        assert positions(finder.get_sheets_with_names(name_list)) == [
            i for i, name in enumerate(names) if name in listed_names]
        assert positions(finder.get_sheets_without_names(name_list)) == [
            i for i, name in enumerate(names) if name not in listed_names]


@pytest.mark.parametrize(
    "name, position",
    [("Data", 0), ("data", 1), (" Data", 8), ("Q1", 3), ("DATA", None), ("Data ", None), ("Q", None), ("", None)],
)
def test_find_sheet_by_name(finder, name, position):
    found = finder.find_sheet_by_name(name)
    assert (positions([found])[0] if found else None) == position


@pytest.mark.parametrize(
    "pattern, position",
    [
        ("(?i)^data$", 0),
        ("^data$", 1),
        ("^Q[1-4]$", 3),
        ("^Q[3-4]$", 9),
        ("Q", 3),
        ("a", 0),
        (r"^(ab)\1$", 6),
        (r"^(\w)\w\1", 6),
        ("x(?=-)", 7),
        ("^Q(?!1)", 4),
        ("(?<=-)T", 7),
        (r"^\s", 8),
        ("Total$", 7),
        ("^Q\\d{2}$", 5),
        ("nothing", None),
    ],
)
def test_find_sheet_by_regex(finder, pattern, position):
    found = finder.find_sheet_by_regex(pattern)
    assert (positions([found])[0] if found else None) == position


# On HARD the first alternative backtracks past the engine's match limit before
# the second one, which matches, is tried: the engine cannot answer.
GIVES_UP = r"^(?:(a|a)+$|a*!MATCH)"
HARD = "a" * 30 + "!MATCH"


def by_position(names):
    return Finder([sheet_dict(name=name, state=f"s{i}") for i, name in enumerate(names)])


@pytest.mark.parametrize("names", [[HARD], ["b", HARD, "!MATCH"], ["b", HARD, "Q", "a!MATCH"]])
def test_a_name_the_engine_gives_up_on_fails_the_search(names):
    finder = by_position(names)
    with pytest.raises(InternalFailure, match="^Error matching regex: .") as caught:
        finder.find_sheet_by_regex(GIVES_UP)
    assert not isinstance(caught.value, Exception)
    assert positions([finder.find_sheet_by_regex("MATCH$")]) == [names.index(HARD)]  # still usable


def test_a_match_before_the_name_the_engine_gives_up_on_wins():
    assert positions([by_position(["b", "!MATCH", HARD]).find_sheet_by_regex(GIVES_UP)]) == [1]


@pytest.mark.parametrize("hard_at, match_at", [(5_000, 30_000), (30_000, 5_000), (20_000, 36_000), (36_000, 20_000)])
def test_the_lowest_sheet_that_matches_or_fails_decides_across_pieces(hard_at, match_at):
    # Far apart, so that they fall into different pieces of work.
    names = [f"x{i}" for i in range(40_000)]
    names[hard_at], names[match_at] = HARD, "!MATCH"
    finder = by_position(names)
    if hard_at < match_at:
        with pytest.raises(InternalFailure):
            finder.find_sheet_by_regex(GIVES_UP)
    else:
        assert positions([finder.find_sheet_by_regex(GIVES_UP)]) == [match_at]


@pytest.mark.parametrize("pattern", ["[", "(", "*", "\\", "a{2,1}", TOO_LONG])
def test_refused_sheet_patterns(finder, pattern):
    failure = InternalFailure
    assert not issubclass(failure, Exception)
    with pytest.raises(failure) as caught:
        finder.find_sheet_by_regex(pattern)
    assert str(caught.value)
    with pytest.raises(failure):
        Finder([]).find_sheet_by_regex(pattern)
    assert positions([finder.find_sheet_by_regex("^Q")]) == [3]  # still usable
    assert positions(finder.get_sheets_with_names(["Q1"])) == [3]


def test_empty_finder():
    empty = Finder([])
    assert empty.find_sheet_by_name("Data") is None
    assert empty.find_sheet_by_regex("") is None
    assert empty.get_sheets_with_names(["Data"]) == []
    assert empty.get_sheets_without_names(["Data"]) == []
    assert empty.get_sheets_without_names([]) == []


def test_found_sheets_are_searchable_and_distinct():
    finder = Finder([sheet_dict([cell(1, 1, "abc")], name="Data")])
    by_name, by_regex = finder.find_sheet_by_name("Data"), finder.find_sheet_by_regex("^D")
    assert by_name is not by_regex
    assert shape(by_name.find_cell_by_regex("b")) == shape(by_regex.find_cell_by_regex("b")) == (1, 1, "abc")
    assert at(finder.get_sheets_with_names(["Data"])[0].find_cells_by_str("abc")) == [(1, 1)]
