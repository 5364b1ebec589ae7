import ast
import datetime
import json
import math
import subprocess
import sys

import pytest
from hypothesis import given, settings, strategies as st

import _tabrix
import tabrix
from tabrix import InternalFailure
from tabrix.readable import Finder, ReadableCell, ReadableSheet, create_finder




def sheet_dict(cells=(), name="S", state="visible", merge_cells=None):
    return {"name": name, "sheet_state": state, "merge_cells": merge_cells, "cells": list(cells)}


def cell(row, column, value, data_type="n", formula=None):
    return {"row": row, "column": column, "value": value, "formula": formula, "data_type": data_type}


def only_sheet(*cells, **fields):
    return Finder([sheet_dict(cells, **fields)]).get_sheet_index(0)


def test_submodule_names_in_order():
    assert _tabrix.readable.__all__[:4] == ["Finder", "ReadableSheet", "ReadableCell", "create_finder"]
    assert repr(Finder) == "<class 'tabrix.readable.Finder'>"
    assert Finder.__doc__ is None or Finder.__text_signature__ == "(sheets)"


@pytest.mark.parametrize("cls", [ReadableSheet, ReadableCell])
def test_no_constructor(cls):
    with pytest.raises(TypeError, match=f"^No constructor defined for {cls.__name__}$"):
        cls()


def test_internal_failure_is_no_exception():
    failure = InternalFailure
    assert issubclass(failure, BaseException) and not issubclass(failure, Exception)


# ---- the reader ----


@pytest.mark.parametrize(
    "value, data_type, text, kind",
    [
        (3.0, "n", "3", "is_value_integer"),
        (2.5, "n", "2.5", "is_value_numeric"),
        ("007", "n", "7", "is_value_integer"),
        ("abc", "s", "abc", None),
        ("42", "s", "42", None),  # "s" keeps the text as it is
        (None, "s", "", "is_value_empty"),
        (None, "n", "", "is_value_empty"),
        (True, "b", "true", "is_value_bool"),
        (1e21, "n", "1000000000000000000000", "is_value_numeric"),
        (math.nan, "n", "NaN", "is_value_numeric"),
        ("2024-01-31 13:45:00", "d", "2024-01-31 13:45:00", "is_value_datetime"),
        ("2024-01-31T13:45:00", "d", "2024-01-31T13:45:00", None),
        ([1, 2], "n", "[1, 2]", None),  # other objects read as their str()
    ],
)
def test_cell_values(value, data_type, text, kind):
    read = only_sheet(cell(1, 1, value, data_type)).cells[0]
    assert read.value == text
    assert read.data_type == data_type
    flags = ["is_value_bool", "is_value_numeric", "is_value_integer", "is_value_datetime", "is_value_empty"]
    assert [flag for flag in flags if getattr(read, flag)] == ([kind] if kind else [])


@pytest.mark.parametrize(
    "row, expected",
    [(12, 12), ("12", 12), ("+12", 12), ("x", 0), (None, 0), (-1, 4294967295), (2.9, 2), (-3.5, 0),
     (1e20, 4294967295), (math.nan, 0), (True, 1), ("4294967296", 0), (2**40 + 5, 5)],
)
def test_row_conversions(row, expected):
    assert only_sheet(cell(row, 1, "x", "s")).cells[0].row == expected


@pytest.mark.parametrize("column, expected", [(-1, 65535), (65536, 0), ("70000", 0), (1e9, 65535), ("27", 27)])
def test_column_conversions(column, expected):
    assert only_sheet(cell(1, column, "x", "s")).cells[0].column == expected


def test_reader_example_and_later_duplicates_win():
    sheet = only_sheet(cell(1, 1, 3.0, "n"), cell(2, 2, "old", "s"), cell(2, 2, "new", "s", formula="=A1"),
                       merge_cells=[[1, 2, 1, 3]])
    assert sheet.merge_cells == [(1, 2, 1, 3)]
    first, second = sheet.cells
    assert (first.value, first.is_value_integer, first.data_type) == ("3", True, "n")
    assert (second.value, second.formula, second.is_formula) == ("new", "=A1", False)


def test_formula_cells():
    with_f, with_n = only_sheet(cell(1, 1, "5", "f", "=2+3"), cell(1, 2, "5", "n", "=2+3")).cells
    assert with_f.is_formula and not with_n.is_formula
    assert with_f.style is None


def test_merge_cells_conversions():
    sheet = only_sheet(merge_cells=[(1, 2, -1, 65537), [2147483647, 0, 0, 0]])
    assert sheet.merge_cells == [(1, 2, 65535, 1), (2147483647, 0, 0, 0)]


class SheetLike:
    name = "Obj"
    sheet_state = "hidden"
    merge_cells = None

    def __init__(self, cells):
        self.cells = cells


def test_objects_with_attributes_and_dict_subclasses():
    class Missing(dict):
        def __missing__(self, key):
            return None

    item = Missing(row=1, column=2, value="v", data_type="s")  # no formula key: __missing__ answers
    sheet = Finder([SheetLike([item])]).sheets[0]
    assert (sheet.name, sheet.sheet_state) == ("Obj", "hidden")
    assert sheet.get_value_cell(1, 2) == "v"


def test_reading_a_live_sheet_and_a_book_dict():
    book = tabrix.Book()
    source = book.add_sheet("Data")
    source.cell(1, 1, "2024-01-31 13:45:00")
    source.cell(2, 1, "7")
    source.add_merge_cells(1, 1, 1, 2)
    from_object, from_dict = Finder([source, book.to_dict()["sheets"][0]]).sheets
    for read in (from_object, from_dict):  # the document form has a "T": a text
        assert (read.cells[0].value, read.cells[0].is_value_datetime) == ("2024-01-31T13:45:00", False)
    assert from_dict.get_value_cell(2, 1) == "7" and from_dict.merge_cells == [(1, 1, 1, 2)]
    source.cell(2, 1, "8")
    assert from_object.get_value_cell(2, 1) == "7"  # a snapshot


@pytest.mark.parametrize(
    "sheet, message",
    [
        ({"name": "S", "sheet_state": "v", "merge_cells": None}, "KeyError"),
        ({"name": 5, "sheet_state": "v", "merge_cells": None, "cells": []}, "cannot be converted to 'str'"),
        (sheet_dict(merge_cells="abcd"), "a str cannot be taken as a list"),
        (sheet_dict(merge_cells=[5]), "cannot be converted to 'Sequence'"),
        (sheet_dict(merge_cells=[[1, 2, 3]]), r"expected a sequence of length 4 \(got 3\)"),
        (sheet_dict(merge_cells=[[1, 2, 3, 2**31]]), "OverflowError"),
        ({"name": "S", "sheet_state": "v", "merge_cells": None, "cells": ()}, "cannot be converted to 'list'"),
        (sheet_dict([{"row": 1, "column": 1, "value": 2**70, "formula": None, "data_type": "n"}]), "OverflowError"),
        (sheet_dict([{"row": 1}]), "KeyError"),
        (SheetLike.__new__(SheetLike), "AttributeError"),
    ],
)
def test_unreadable_sheets(sheet, message):
    with pytest.raises(InternalFailure, match=message):
        Finder([sheet])


# A failed read in a child interpreter, so that a crash fails one test only:
# the type of what was raised, the type of its cause and its message.
READ_IN_CHILD = """
from tabrix.readable import create_finder
{setup}
try:
    create_finder([source])
except BaseException as failure:
    print(ascii((type(failure).__name__, type(failure.__cause__).__name__, str(failure))))
"""


def failed_read_in_child(setup):
    run = subprocess.run([sys.executable, "-c", READ_IN_CHILD.format(setup=setup)], capture_output=True, text=True)
    assert run.returncode == 0, run.stderr
    return ast.literal_eval(run.stdout)


RAISING_DICT = """
class Raising(dict):
    def __getitem__(self, key):
        raise error
source = Raising(name="x")
"""


@pytest.mark.parametrize(
    "setup, cause, text",
    [
        ("error = ValueError('bad \\udcff')" + RAISING_DICT, "ValueError", "ValueError: bad \\udcff"),
        ("error = ValueError('a\\x00b')" + RAISING_DICT, "ValueError", "ValueError: a\x00b"),
        ("class E(Exception): __qualname__ = 'E\\udcff'\nerror = E('x')" + RAISING_DICT, "E", "E\\udcff: x"),
        ("class E(Exception):\n    def __str__(self): raise RuntimeError\nerror = E()" + RAISING_DICT,
         "E", "E: <exception str() failed>"),
        ("T = type('T', (), {'__qualname__': 'T\\udcff'})\n"
         "source = {'name': T(), 'sheet_state': 'v', 'merge_cells': None, 'cells': []}",
         "TypeError", "TypeError: 'T\\udcff' object cannot be converted to 'str'"),
    ],
    ids=["surrogate", "nul", "surrogate-in-type", "str-fails", "surrogate-in-field-type"],
)
def test_any_failed_read_is_described(setup, cause, text):
    assert failed_read_in_child(setup) == ("InternalFailure", cause, "cannot read the sheet's name: " + text)


class Interrupt(KeyboardInterrupt):
    pass


def raises(error):
    def fail(*_):
        raise error
    return fail


@pytest.mark.parametrize(
    "source",
    [
        lambda error: type("Raising", (dict,), {"__getitem__": raises(error)})(name="x"),
        lambda error: type("Sheet", (SheetLike,), {"name": property(raises(error))})([]),
        lambda error: sheet_dict([cell(1, 1, type("Loud", (), {"__str__": raises(error)})())]),
    ],
    ids=["item", "attribute", "str-of-value"],
)
@pytest.mark.parametrize("make_error", [KeyboardInterrupt, lambda: SystemExit(3), Interrupt],
                         ids=["KeyboardInterrupt", "SystemExit", "subclass"])
def test_interrupts_pass_through(source, make_error):
    error = make_error()
    with pytest.raises(BaseException) as info:
        create_finder([source(error)])
    assert info.value is error


# ---- readable sheets and cells ----


@pytest.fixture
def readable():
    cells = [cell(5, 1, "five", "s"), cell(1, 2, 12, "n"), cell(1, 1, "a", "s"), cell(0, 3, "zero", "s"),
             cell(2, 7, None, "s")]
    return only_sheet(*cells, name="Data")


def test_readable_sheet(readable):
    assert [(c.row, c.column) for c in readable.cells] == [(0, 3), (1, 1), (1, 2), (2, 7), (5, 1)]
    assert (readable.max_row, readable.max_column) == (5, 7)
    assert repr(readable) == "ReadableSheet (Data) cells: 5"
    assert readable.get_value_cell(1, 2) == "12" and readable.get_value_cell(9, 9) == ""
    cell_b1 = readable.cells[2]
    assert (cell_b1.letter, repr(cell_b1)) == ("B1", "ReadableCell, Coords: Coordinate { row: 1, column: 2 }")
    assert readable.cells[0] is not readable.cells[0]


@pytest.mark.parametrize(
    "args, kwargs, expected",
    [
        ((), {}, [(1, 1), (1, 2), (2, 7), (5, 1)]),
        ((0, 0, 0, 10), {}, [(0, 3)]),
        ((2, 2), {}, [(2, 7)]),
        ((), {"start_row": 3, "end_row": 2}, []),
        ((None, None, 2, 2), {}, [(1, 2)]),
    ],
)
def test_readable_range(readable, args, kwargs, expected):
    assert [(c.row, c.column) for c in readable.get_cells_by_range(*args, **kwargs)] == expected


@pytest.mark.parametrize("call", [lambda s: s.get_value_cell(-1, 1), lambda s: s.get_value_cell(1, 70000),
                                  lambda s: s.get_cells_by_range(end_col=65536)])
def test_readable_overflow(readable, call):
    with pytest.raises(OverflowError):
        call(readable)


def test_read_only(readable):
    with pytest.raises(AttributeError):
        readable.name = "x"
    with pytest.raises(AttributeError):
        readable.cells[0].value = "x"
    assert not hasattr(readable.cells[0], "hidden_value")


def test_empty_sheet():
    sheet = only_sheet()
    assert (sheet.cells, sheet.max_row, sheet.max_column, sheet.get_value_cell(1, 1)) == ([], 0, 0, "")
    assert repr(sheet).endswith("cells: 0")


# ---- the finder ----


@pytest.fixture
def finder():
    return Finder([sheet_dict(name="Data"), sheet_dict(name="data"), sheet_dict(name="Data", state="hidden")])


def test_finder_members(finder):
    assert repr(finder) == "Finder, sheets: 3"
    assert [s.name for s in finder.sheets] == ["Data", "data", "Data"]
    assert finder.find_sheet_by_name("Data").sheet_state == "visible"
    assert finder.find_sheet_by_name(" Data") is None
    assert [s.sheet_state for s in finder.get_sheets_with_names(["Data", "Data"])] == ["visible", "hidden"]
    assert [s.name for s in finder.get_sheets_without_names(("Data",))] == ["data"]
    assert [s.name for s in finder.get_sheets_without_names([])] == ["Data", "data", "Data"]
    assert finder.get_sheets_with_names([]) == []
    assert finder.find_sheet_by_regex("(?i)^data$").sheet_state == "visible"
    assert finder.find_sheet_by_regex("^d").name == "data"
    assert finder.find_sheet_by_regex("Q") is None
    assert finder.get_sheet_index(-1) is None and finder.get_sheet_index(3) is None
    assert finder.get_sheet_index(2).sheet_state == "hidden"


def test_finder_refusals(finder):
    with pytest.raises(InternalFailure):
        finder.find_sheet_by_regex("[")
    assert finder.find_sheet_by_name("data") is not None  # still usable
    with pytest.raises(TypeError, match="^argument 'name_list': a str cannot be taken as a list$"):
        finder.get_sheets_with_names("Data")
    with pytest.raises(TypeError, match="^argument 'name_list': 'int' object cannot be converted to 'str'$"):
        finder.get_sheets_with_names(["Data", 1])
    with pytest.raises(OverflowError):
        finder.get_sheet_index(2**32)


@pytest.mark.parametrize("make", [Finder, create_finder])
def test_construction(make):
    source = [sheet_dict(name="A"), sheet_dict(name="B")]
    built = make(source)
    source[0]["name"] = "changed"
    assert [s.name for s in built.sheets] == ["A", "B"]
    empty = make([])
    assert (repr(empty), empty.sheets, empty.get_sheet_index(0), empty.find_sheet_by_regex("x")) == (
        "Finder, sheets: 0", [], None, None)
    with pytest.raises(TypeError, match="argument 'sheets': 'tuple' object cannot be converted to 'list'"):
        make(tuple(source))


def test_same_record_through_two_objects(finder):
    assert finder.sheets[0] is not finder.get_sheet_index(0)
    assert finder.sheets[0].name == finder.get_sheet_index(0).name


def test_round_trip_of_a_book():
    book = tabrix.Book()
    sheet = book.add_sheet("R")
    for text in ["42", "4.5", "TRUE", "abc", "2024-01-31 13:45:00", ""]:
        sheet.cell(sheet.max_row + 1, 1, text)
    sheet.cell(9, 1).set_value_number(math.inf)
    read = create_finder(book.to_dict()["sheets"]).sheets[0]
    assert [c.value for c in read.cells] == ["42", "4.5", "true", "abc", "2024-01-31T13:45:00", "", ""]
    assert json.loads(book.to_json())["sheets"][0]["name"] == read.name


# ---- plain documents and Sheet objects against the general reader ----
#
# Dicts of the exact type holding built-in values are read without the
# general protocol, which a trivial dict subclass forces: the general reader
# is their oracle. Sheet objects are read from their records: the book's
# dictionary form is theirs.


class Through(dict):
    pass


def summary(sheets):
    """What the reader made of a list of sheets, or the failure it raised."""
    try:
        finder = create_finder(sheets)
    except BaseException as failure:  # noqa: BLE001
        return type(failure).__name__, str(failure)
    flags = ["is_value_bool", "is_value_numeric", "is_value_integer", "is_value_datetime", "is_value_empty"]
    return [(s.name, s.sheet_state, s.merge_cells, s.max_row, s.max_column,
             [(c.row, c.column, c.value, c.data_type, c.formula, [getattr(c, f) for f in flags]) for c in s.cells])
            for s in finder.sheets]


LOOKALIKES = ["42", "007", "-0", "+7", "-", "2147483648", "-2147483648", "1e3", ".5", "5.", "1,5", "nan", "-INF",
              "infinity", "true", "fAlSe", "falſe", "TRUE ", "2024-01-31 13:45:00", "2024-02-30 10:00:00",
              "2024-01-31T13:45:00", " 42", "", "é", "naïve café", "😀", "٣", "x" * 17]
NUMBERS = st.one_of(st.integers(-(2**63), 2**63 - 1), st.sampled_from([2**31, -(2**31) - 1, 2**53 + 1]),
                    st.floats(), st.sampled_from([-0.0, 5e-324, 2.5, 3.0, 1e21, 2147483647.0, -2147483648.0]))
VALUES = st.one_of(st.none(), st.booleans(), NUMBERS, st.sampled_from(LOOKALIKES),
                   st.text(st.characters(exclude_categories=("Cs",)), max_size=20))
POSITIONS = st.one_of(st.integers(-3, 6), st.integers(-(2**63), 2**63 - 1), st.floats(), st.booleans(), st.none(),
                      st.sampled_from(["3", "+4", "x", "٣", "4294967296", "65536", ""]))
DATA_TYPES = st.one_of(st.sampled_from(["s", "n", "f", "b", "d", "General", "", "str"]), st.none(), st.integers(0, 9),
                       st.floats(allow_nan=False), st.booleans())


@st.composite
def plain_cells(draw):
    cell = {"row": draw(POSITIONS), "column": draw(POSITIONS), "value": draw(VALUES)}
    if draw(st.booleans()):
        cell["formula"] = draw(st.one_of(st.none(), st.sampled_from(["=A1", "", "=ä"]), st.integers(0, 9)))
    cell["data_type"] = draw(DATA_TYPES)
    return cell


# Coordinates in row, then column order, as a book writes them; then any.
ORDERED = st.lists(st.tuples(st.integers(0, 5), st.integers(0, 4)), unique=True, max_size=25).map(sorted)


def shaped(cell, shape):
    """The same cell as a dict laid out otherwise, or an item the general reader takes."""
    if shape == "keys reversed":
        return dict(reversed(cell.items()))
    if shape == "entry deleted":
        cell = dict(cell, gone=0)
        del cell["gone"]
    elif shape == "key not a str":
        cell = dict(cell)
        cell[0] = "ignored"
    elif shape == "subclass":
        cell = Through(cell)
    return cell


SHAPES = st.sampled_from(["as listed"] * 6 + ["keys reversed", "entry deleted", "key not a str", "subclass"])


@st.composite
def documents(draw):
    sheets = []
    for _ in range(draw(st.integers(1, 3))):
        if draw(st.booleans()):
            cells = [dict(draw(plain_cells()), row=row, column=column) for row, column in draw(ORDERED)]
        else:
            cells = draw(st.lists(plain_cells(), max_size=25))
        cells = [shaped(cell, draw(SHAPES)) for cell in cells]
        sheets.append(sheet_dict(cells, merge_cells=draw(st.sampled_from([None, [[1, 2, 3, 4]]]))))
    return sheets


@settings(max_examples=200, deadline=None)
@given(documents())
def test_plain_documents_read_as_the_general_reader_reads_them(sheets):
    through = [dict(s, cells=[Through(c) for c in s["cells"]]) for s in sheets]
    assert summary(sheets) == summary(through)


@pytest.mark.parametrize("field, bad", [("value", "a\udcffb"), ("data_type", "\ud800"), ("formula", "\udfff"),
                                        ("row", "\udcff"), ("value", 2**64), ("row", -(2**63) - 1)])
def test_plain_cells_that_cannot_be_read_fail_as_in_general(field, bad):
    cells = [cell(1, 1, "ok"), dict(cell(1, 2, "x"), **{field: bad}), cell(1, 3, "never read")]
    plain = summary([sheet_dict(cells)])
    assert plain == summary([sheet_dict([Through(c) for c in cells])])
    assert plain[0] == "InternalFailure"


def test_a_list_changed_while_it_is_read_is_read_as_it_was_given():
    class Clearing(dict):
        def __getitem__(self, key):
            cells.clear()
            cells.append(cell(9, 9, "late"))
            return super().__getitem__(key)

    cells = [cell(1, 1, "a"), cell(1, 2, "b"), Clearing(cell(2, 1, "c")), cell(2, 2, "d")]
    read = Finder([sheet_dict(cells)]).sheets[0]
    assert [(c.row, c.column, c.value) for c in read.cells] == [(1, 1, "a"), (1, 2, "b"), (2, 1, "c"), (2, 2, "d")]


TEXTS = st.one_of(st.sampled_from(LOOKALIKES), st.text(st.characters(exclude_categories=("Cs",)), max_size=12))
EDITS = st.one_of(
    st.tuples(st.just("text"), TEXTS),
    st.tuples(st.just("empty"), st.none()),
    st.tuples(st.just("number"), st.floats() | st.sampled_from([math.nan, math.inf, -math.inf])),
    st.tuples(st.just("integer"), st.integers(-(2**31), 2**31 - 1)),
    st.tuples(st.just("bool"), st.booleans()),
    st.tuples(st.just("datetime"), st.datetimes()),
    st.tuples(st.just("formula"), TEXTS),
)


def edit(sheet, row, column, kind, value):
    if kind == "text":
        sheet.cell(row, column, value)
    elif kind == "empty":
        sheet.cell(row, column)
    elif kind == "formula":
        sheet.cell(row, column).formula = value
    else:
        getattr(sheet.cell(row, column), "set_value_" + kind)(value)


@st.composite
def books(draw):
    book = tabrix.Book()
    for n in range(draw(st.integers(1, 3))):
        sheet = book.add_sheet(draw(st.sampled_from(["Data", "ünï", ""])) + str(n), draw(st.sampled_from(["visible",
                                                                                                        "hidden"])))
        for _ in range(draw(st.integers(0, 25))):
            edit(sheet, draw(st.integers(0, 6)), draw(st.integers(0, 4)), *draw(EDITS))
        for _ in range(draw(st.integers(0, 2))):
            sheet.add_merge_cells(draw(st.sampled_from([0, 1, 2**31 - 1, 2**31])), 1, 2, 65535)
        if draw(st.booleans()):
            # A copy shares the cells: deleting rows in it moves them under
            # the original's keys, which may then hold two at one place.
            book.copy_sheet(sheet).delete_rows(draw(st.integers(0, 3)), draw(st.integers(1, 2)))
    return book


def searched(sheets):
    """Whom find_cells_by_str finds for each text of a sheet, and for a date-time in either form."""
    try:
        finder = create_finder(sheets)
    except BaseException as failure:  # noqa: BLE001
        return type(failure).__name__
    return [{text: [c.letter for c in s.find_cells_by_str(text)]
             for text in {c.value for c in s.cells} | {"NaN", "inf", "2024-01-31 13:45:00", "2024-01-31T13:45:00"}}
            for s in finder.sheets]


@settings(max_examples=100, deadline=None)
@given(books())
def test_sheet_objects_read_as_their_dictionary_form_reads(book):
    # Date-times, non-finite numbers and empty cells typed "s" included.
    as_dicts = book.to_dict()["sheets"]
    assert summary(book.sheets) == summary(as_dicts)
    assert searched(book.sheets) == searched(as_dicts)


def test_a_date_time_and_non_finite_numbers_read_from_a_sheet_as_from_its_dictionary():
    book = tabrix.Book()
    sheet = book.add_sheet("S")
    sheet.cell(1, 1).set_value_datetime(datetime.datetime(2024, 1, 31, 13, 45))
    for column, number in enumerate([math.nan, math.inf, -math.inf], start=2):
        sheet.cell(1, column).set_value_number(number)
    for sheets in (book.sheets, book.to_dict()["sheets"]):
        read = create_finder(sheets).sheets[0]
        assert [c.value for c in read.cells] == ["2024-01-31T13:45:00", "", "", ""]
        assert [c.letter for c in read.find_cells_by_str("2024-01-31T13:45:00")] == ["A1"]
        assert read.find_cells_by_str("NaN") == [] and len(read.find_cells_by_str("")) == 3
