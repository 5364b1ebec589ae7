"""Typed rows: put_rows and put type each value by its Python type, never by
inference from a text, and put all of a call's values or none."""

import datetime
import decimal
import json
import math

import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

import tabrix

INT32 = 2**31


def datetime_text(value):
    text = value.strftime("%Y-%m-%dT%H:%M:%S").rjust(19, "0")
    if value.microsecond == 0:
        return text
    if value.microsecond % 1000 == 0:
        return f"{text}.{value.microsecond // 1000:03d}"
    return f"{text}.{value.microsecond:06d}"


def model_value(value):
    """(JSON value, data type) of the cell the rules make of `value`, or None
    for no cell: the rules written out the obvious way."""
    if isinstance(value, str):
        return value, "s"
    if isinstance(value, bool):
        return value, "b"
    if isinstance(value, int):
        if -INT32 <= value < INT32:
            return value, "n"
        try:
            if int(float(value)) == value:
                return float(value), "n"
        except OverflowError:
            pass
        return str(value), "s"
    if isinstance(value, float):
        return (None if math.isnan(value) or math.isinf(value) else value), "n"
    if isinstance(value, decimal.Decimal):
        try:
            as_float = float(value)
        except ValueError:
            return str(value), "s"
        if decimal.Decimal(as_float) == value:
            return model_value(as_float)
        return str(value), "s"
    if isinstance(value, datetime.datetime):
        return datetime_text(value), "d"
    if isinstance(value, datetime.date):
        return datetime_text(datetime.datetime(value.year, value.month, value.day)), "d"
    assert value is None
    return None


def sheet_cells(book):
    return json.loads(book.to_json())["sheets"][0]["cells"]


def model_cells(rows, first_row, first_col, style):
    cells = []
    for r, values in enumerate(rows):
        for c, value in enumerate(values):
            typed = model_value(value)
            if typed is None:
                continue
            cell = {"row": first_row + r, "column": first_col + c, "value": typed[0], "data_type": typed[1]}
            if style is not None:
                cell["style_id"] = style
            cells.append(cell)
    return cells


EDGE_INTS = [0, -1, INT32 - 1, INT32, -INT32, -INT32 - 1, 2**53, 2**53 + 1, -(2**53) - 1, 2**63 - 1, 2**63,
             -(2**63), 2**64 + 1, 10**20, 2**1024, -(10**400)]
values = st.one_of(
    st.text(),
    st.sampled_from(["", "00123", "12E5", "TRUE", "Nan", "1,5", "é", "日本", " 7 "]),
    st.booleans(),
    st.sampled_from(EDGE_INTS),
    st.integers(),
    st.floats(),
    st.sampled_from([-0.0, math.nan, math.inf, -math.inf, 5e-324]),
    st.decimals(),
    st.sampled_from([decimal.Decimal("1.10"), decimal.Decimal("0.1"), decimal.Decimal("2.5"),
                     decimal.Decimal("-0"), decimal.Decimal("1E+400"), decimal.Decimal("sNaN"),
                     decimal.Decimal("3.14159265358979323846264338327950288419716939937510")]),
    st.dates(),
    st.datetimes(),
    st.sampled_from([datetime.datetime(1, 1, 1), datetime.datetime(9999, 12, 31, 23, 59, 59, 999999)]),
    st.none(),
)


@settings(max_examples=150, deadline=None)
@given(rows=st.lists(st.lists(values, max_size=6), max_size=6), first_row=st.integers(1, 3),
       first_col=st.integers(1, 3), style=st.sampled_from([None, "money"]))
def test_typing_rules_follow_the_model(rows, first_row, first_col, style):
    book = tabrix.Book()
    sheet = book.add_sheet("S")
    tabrix.put_rows(sheet, rows, row=first_row, col=first_col, styles=style)
    assert json.dumps(sheet_cells(book)) == json.dumps(model_cells(rows, first_row, first_col, style))


@settings(max_examples=100, deadline=None)
@given(value=values)
def test_put_types_one_value_as_put_rows_does(value):
    book = tabrix.Book()
    tabrix.put(book.add_sheet("S"), 2, 3, value)
    assert json.dumps(sheet_cells(book)) == json.dumps(model_cells([[value]], 2, 3, None))


def test_styles_by_column(sheet):
    tabrix.put_rows(sheet, [[1, 2, 3, 4]], styles=["a", None, "c"])
    assert [c.style for c in sheet.cells] == ["a", None, "c", None]


def test_an_existing_cell_takes_the_value_as_typed_setters_give_it(sheet):
    cell = sheet.cell(1, 1, "5")
    cell.formula = "=B1"
    cell.style = "kept"
    sheet.cell(1, 2, "x").style = "old"
    tabrix.put_rows(sheet, [["007", None, 2.5]], styles=[None, "new", "new"])
    # The Cell object over the place sees the new value; formula gone, style kept.
    assert (cell.value, cell.data_type, cell.formula, cell.style) == ("007", "s", None, "kept")
    # None leaves the cell there as it was, style included.
    assert (sheet.cell(1, 2).value, sheet.cell(1, 2).style) == ("x", "old")
    assert (sheet.cell(1, 3).value, sheet.cell(1, 3).style) == ("2.5", "new")


def test_none_creates_no_cell(sheet):
    tabrix.put_rows(sheet, [[None, None], [None]])
    tabrix.put(sheet, 4, 4, None)
    assert sheet.cells == []


@pytest.mark.parametrize(
    "value, kind, words",
    [
        (object(), TypeError, "row 2, column 3: a value of type 'object'"),
        ([1], TypeError, "row 2, column 3: a value of type 'list'"),
        (b"x", TypeError, "type 'bytes'"),
        (datetime.time(1, 2), TypeError, "type 'datetime.time'"),
        (datetime.datetime(2024, 1, 1, tzinfo=datetime.timezone.utc), TypeError, "without tzinfo"),
        ("\udcff", ValueError, "row 2, column 3"),
    ],
)
def test_a_refused_value_names_its_place_and_type(sheet, value, kind, words):
    with pytest.raises(kind, match=words):
        tabrix.put_rows(sheet, [[], [1, 2, value]], col=1)


@pytest.mark.parametrize(
    "rows, kind, words",
    [
        (["abc"], TypeError, "row 1: a row is a sequence of values, not a 'str'"),
        ([[1], 5], TypeError, "row 2: a row is a sequence of values, not a 'int'"),
        ([{1, 2}], TypeError, "not a 'set'"),
        (5, TypeError, "not iterable"),
    ],
)
def test_rows_must_be_sequences(sheet, rows, kind, words):
    with pytest.raises(kind, match=words):
        tabrix.put_rows(sheet, rows)


def test_values_past_the_last_column_are_refused(sheet):
    with pytest.raises(ValueError, match="past column 65535"):
        tabrix.put_rows(sheet, [[1, 2, 3]], col=65534)
    assert sheet.cells == []


def test_a_refused_call_leaves_the_sheet_byte_identical(book, sheet):
    tabrix.put_rows(sheet, [["before", 1], [2.5, None]])
    sheet.cell(1, 1).formula = "=1"
    before = book.to_json()
    rows = [[i] for i in range(1_000_000)]
    rows[999_998] = [object()]
    with pytest.raises(TypeError, match="row 999999, column 1"):
        tabrix.put_rows(sheet, rows)
    assert book.to_json() == before

    def raising():
        yield ["fine", 1]
        raise RuntimeError("the source broke")

    with pytest.raises(RuntimeError, match="the source broke"):
        tabrix.put_rows(sheet, raising())
    assert book.to_json() == before


def test_rows_from_any_iterable_of_sequences(sheet):
    tabrix.put_rows(sheet, ((i, str(i)) for i in range(3)), row=5, col=2)
    assert [(c.row, c.column, c.value, c.data_type) for c in sheet.cells] == [
        (5, 2, "0", "n"), (5, 3, "0", "s"), (6, 2, "1", "n"), (6, 3, "1", "s"), (7, 2, "2", "n"), (7, 3, "2", "s")]


def test_a_value_whose_reading_changes_its_row_is_read_safely(sheet):
    class Emptying(decimal.Decimal):
        def __eq__(self, other):
            row.clear()  # while its cell is being made
            return False

        __hash__ = decimal.Decimal.__hash__

    row = [Emptying("0.1"), "dropped before it is read"]
    tabrix.put_rows(sheet, [row])
    assert [(c.column, c.value) for c in sheet.cells] == [(1, "0.1")]
