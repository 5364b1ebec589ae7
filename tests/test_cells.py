import datetime
import math
import re
from decimal import Decimal

import pytest
from hypothesis import given, strategies as st

from tabrix import Book, Cell

FLAGS = ("empty", "bool", "numeric", "integer", "datetime")


def kind_of(cell):
    """The one value kind the predicates report; 'text' when none does."""
    kinds = [k for k in FLAGS if getattr(cell, f"is_value_{k}")]
    assert len(kinds) <= 1, kinds
    return kinds[0] if kinds else "text"


INFERENCE = [
    # text, text form, data type, kind
    ("42", "42", "n", "integer"),
    ("007", "7", "n", "integer"),
    ("+7", "7", "n", "integer"),
    ("-0", "0", "n", "integer"),
    ("2147483647", "2147483647", "n", "integer"),
    ("-2147483648", "-2147483648", "n", "integer"),
    ("2147483648", "2147483648", "n", "numeric"),
    ("-2147483649", "-2147483649", "n", "numeric"),
    ("4.5", "4.5", "n", "numeric"),
    ("5.0", "5", "n", "numeric"),
    (".5", "0.5", "n", "numeric"),
    ("5.", "5", "n", "numeric"),
    ("-0.0", "-0", "n", "numeric"),
    ("1e3", "1000", "n", "numeric"),
    ("1E-7", "0.0000001", "n", "numeric"),
    ("+2.5e+1", "25", "n", "numeric"),
    ("1e400", "inf", "n", "numeric"),
    ("-1e400", "-inf", "n", "numeric"),
    ("1e-400", "0", "n", "numeric"),
    ("nan", "NaN", "n", "numeric"),
    ("NaN", "NaN", "n", "numeric"),
    ("-INF", "-inf", "n", "numeric"),
    ("Infinity", "inf", "n", "numeric"),
    ("0.30000000000000004", "0.30000000000000004", "n", "numeric"),
    ("true", "true", "b", "bool"),
    ("True", "true", "b", "bool"),
    ("TRUE", "true", "b", "bool"),
    ("FALSE", "false", "b", "bool"),
    ("fAlSe", "false", "b", "bool"),
    ("falſe", "false", "b", "bool"),  # long s upper-cases to S
    ("TRUE ", "TRUE ", "s", "text"),
    (" true", " true", "s", "text"),
    ("ｔｒｕｅ", "ｔｒｕｅ", "s", "text"),
    ("2024-01-31 13:45:00", "2024-01-31 13:45:00", "d", "datetime"),
    ("2024-02-29 23:59:59", "2024-02-29 23:59:59", "d", "datetime"),
    ("2024-01-31T13:45:00", "2024-01-31T13:45:00", "s", "text"),
    ("2024-01-31", "2024-01-31", "s", "text"),
    ("2024-02-30 10:00:00", "2024-02-30 10:00:00", "s", "text"),
    ("2023-02-29 10:00:00", "2023-02-29 10:00:00", "s", "text"),
    ("2024-01-31 13:45:00.5", "2024-01-31 13:45:00.5", "s", "text"),
    ("2024-01-31 13:45:00 ", "2024-01-31 13:45:00 ", "s", "text"),
    ("abc", "abc", "s", "text"),
    (" 42", " 42", "s", "text"),
    ("42 ", "42 ", "s", "text"),
    ("-", "-", "s", "text"),
    ("+", "+", "s", "text"),
    ("+-1", "+-1", "s", "text"),
    (".", ".", "s", "text"),
    ("1e", "1e", "s", "text"),
    ("1,5", "1,5", "s", "text"),
    ("0x10", "0x10", "s", "text"),
    (" 2", " 2", "s", "text"),
    ("1_000", "1_000", "s", "text"),
    ("", "", "General", "empty"),
]


@pytest.mark.parametrize("text, shown, data_type, kind", INFERENCE, ids=[repr(t[0]) for t in INFERENCE])
def test_value_inference(sheet, text, shown, data_type, kind):
    c = sheet.cell(2, 3, text)
    assert (c.value, c.data_type, kind_of(c)) == (shown, data_type, kind)
    assert c.formula is None
    # Assigning the attribute infers the same way, over any previous value.
    other = sheet.cell(4, 4, "previous")
    other.value = text
    assert (other.value, other.data_type, kind_of(other)) == (shown, data_type, kind)


def expected_number_text(x):
    if math.isnan(x):
        return "NaN"
    if math.isinf(x):
        return "inf" if x > 0 else "-inf"
    # repr holds the shortest round-tripping digits; write them positionally.
    return format(Decimal(repr(x)).normalize(), "f")


@pytest.mark.parametrize(
    "x, text",
    [(1.0, "1"), (2.5, "2.5"), (0.1, "0.1"), (1e21, "1000000000000000000000"), (1e-7, "0.0000001"),
     (-0.0, "-0"), (0.0, "0"), (1e16, "10000000000000000"), (0.30000000000000004, "0.30000000000000004"),
     (-1.5, "-1.5"), (123456789.125, "123456789.125"), (5e-324, "0." + "0" * 323 + "5"),
     (math.nan, "NaN"), (math.inf, "inf"), (-math.inf, "-inf")],
    ids=repr,
)
def test_number_text_form(sheet, x, text):
    c = sheet.cell(1, 1)
    c.set_value_number(x)
    assert c.value == text
    assert (c.data_type, kind_of(c)) == ("n", "numeric")


# Floats with a few decimals, as reports hold them, and those at the edges of
# the scaled-integer shortcut: 2**50, a scale past it, ties and near-misses.
few_decimals = st.builds(lambda digits, scale: digits / 10**scale, st.integers(0, 2**53), st.integers(0, 17))
near_edges = st.sampled_from([2.0**50 - 0.5, 2.0**50 - 0.125, 2.0**50, 2.0**50 + 0.25, 2.0**49 + 0.5, 0.1 + 0.2,
                              9.999999999999999e-05, 1e15 + 0.3, 123456789012.345, 0.5, 2.5e-16, 4503599627370495.5])


@given(st.one_of(st.floats(allow_nan=False, allow_infinity=False), few_decimals, near_edges, few_decimals.map(
    lambda x: -x)))
def test_number_text_is_shortest_and_positional(x):
    c = Book().add_sheet("S").cell(1, 1)
    c.set_value_number(x)
    text = c.value
    assert re.fullmatch(r"-?\d+(\.\d+)?", text), text
    assert float(text) == x
    assert math.copysign(1.0, float(text)) == math.copysign(1.0, x)
    assert text == expected_number_text(x)


def test_max_float_text(sheet):
    c = sheet.cell(1, 1)
    c.set_value_number(1.7976931348623157e308)
    assert c.value == "17976931348623157" + "0" * 292


@pytest.mark.parametrize(
    "value, text",
    [(datetime.datetime(2024, 1, 31, 13, 45), "2024-01-31 13:45:00"),
     (datetime.datetime(2024, 1, 31, 13, 45, 0, 500000), "2024-01-31 13:45:00.500"),
     (datetime.datetime(2024, 1, 31, 13, 45, 0, 250000), "2024-01-31 13:45:00.250"),
     (datetime.datetime(2024, 1, 31, 13, 45, 0, 123456), "2024-01-31 13:45:00.123456"),
     (datetime.datetime(2024, 1, 31, 13, 45, 0, 1000), "2024-01-31 13:45:00.001"),
     (datetime.datetime(2024, 1, 31, 13, 45, 0, 1), "2024-01-31 13:45:00.000001"),
     (datetime.datetime(2024, 1, 31, 13, 45, 0, 120), "2024-01-31 13:45:00.000120"),
     (datetime.datetime(1, 1, 1), "0001-01-01 00:00:00"),
     (datetime.datetime(999, 2, 3, 4, 5, 6), "0999-02-03 04:05:06"),
     (datetime.datetime(9999, 12, 31, 23, 59, 59, 999999), "9999-12-31 23:59:59.999999"),
     (datetime.datetime(2024, 10, 27, 2, 30, fold=1), "2024-10-27 02:30:00")],
    ids=lambda v: str(v),
)
def test_set_value_datetime(sheet, value, text):
    c = sheet.cell(1, 1)
    c.set_value_datetime(value)
    assert (c.value, c.data_type, kind_of(c)) == (text, "d", "datetime")


def test_typed_setters(sheet):
    c = sheet.cell(1, 1, "x")
    c.set_value_integer(-5)
    assert (c.value, c.data_type, kind_of(c)) == ("-5", "n", "integer")
    c.set_value_number(3.0)
    assert (c.value, c.data_type, kind_of(c)) == ("3", "n", "numeric")
    c.set_value_bool(True)
    assert (c.value, c.data_type, kind_of(c)) == ("true", "b", "bool")
    c.set_value_integer(True)
    assert (c.value, kind_of(c)) == ("1", "integer")
    # A setter stores the value as given, without inference.
    c.set_value_number(float("nan"))
    assert (c.value, kind_of(c)) == ("NaN", "numeric")


def test_formula_keeps_the_value_until_a_value_is_set(sheet):
    c = sheet.cell(1, 1, "3")
    c.formula = "=A1+1"
    assert (c.value, c.formula, c.data_type, c.is_formula) == ("3", "=A1+1", "f", True)
    assert kind_of(c) == "integer"
    c.set_value_integer(4)
    assert (c.value, c.formula, c.data_type, c.is_formula) == ("4", None, "n", False)


@pytest.mark.parametrize(
    "clear",
    [lambda c: setattr(c, "value", "7"), lambda c: c.set_value_number(7),
     lambda c: c.set_value_bool(False), lambda c: c.set_value_datetime(datetime.datetime(2020, 1, 1))],
    ids=["value", "number", "bool", "datetime"],
)
def test_every_value_setter_removes_the_formula(sheet, clear):
    c = sheet.cell(1, 1, "5")
    c.formula = "=SUM(A1:A3)"
    clear(c)
    assert c.formula is None
    assert not c.is_formula
    assert c.data_type != "f"


@pytest.mark.parametrize("formula", ["", "SUM(A1)", "=x"], ids=repr)
def test_any_formula_text_is_stored(sheet, formula):
    c = sheet.cell(1, 1)
    c.formula = formula
    assert (c.formula, c.data_type, c.is_formula) == (formula, "f", True)
    assert c.value == ""


def test_style_and_hidden_value(sheet):
    c = sheet.cell(1, 1, "5")
    assert (c.formula, c.style, c.hidden_value) == (None, None, None)
    c.style = ""
    c.hidden_value = ""
    assert (c.style, c.hidden_value) == ("", "")
    c.style = "s1"
    c.hidden_value = "secret"
    assert (c.style, c.hidden_value) == ("s1", "secret")
    # Neither touches the value, and setting a value leaves both.
    assert (c.value, c.data_type) == ("5", "n")
    c.value = "x"
    c.set_value_integer(1)
    assert (c.style, c.hidden_value) == ("s1", "secret")


def test_cell_coordinates_and_repr(sheet):
    c = sheet.cell(3, 2)
    assert (c.row, c.column, c.letter) == (3, 2, "B3")
    assert repr(c) == "Cell, Coords: Coordinate { row: 3, column: 2 }"
    assert str(c) == repr(c)
    corner = sheet.cell(0, 0)
    assert (corner.letter, repr(corner)) == ("0", "Cell, Coords: Coordinate { row: 0, column: 0 }")
    assert type(c) is Cell


def test_cells_are_live_views(sheet):
    first = sheet.cell(2, 3)
    second = sheet.cell(2, 3)
    assert first is not second
    first.value = "12"
    assert second.value == "12" and second.is_value_integer
    second.formula = "=1"
    assert first.is_formula
    assert sheet.get_value_cell(2, 3) == "12"
    assert len(sheet.cells) == 1


def test_failed_conversion_leaves_cell_alone(sheet):
    c = sheet.cell(1, 1, "5")
    c.formula = "=A2"
    for bad in (lambda: setattr(c, "value", 12), lambda: setattr(c, "value", None),
                lambda: setattr(c, "formula", None), lambda: c.set_value_integer(1.5),
                lambda: c.set_value_bool(1)):
        with pytest.raises(TypeError):
            bad()
    assert (c.value, c.formula, c.data_type) == ("5", "=A2", "f")


def test_comment_attributes(sheet):
    sheet.add_comment(3, 2, "note", "alice")
    first = sheet.comments[0]
    assert (first.author, first.text, first.row, first.column) == ("alice", "note", 3, 2)
    assert first.coordinate == (3, 2)
    assert type(first.coordinate) is tuple
    second = sheet.comments[0]
    assert first is not second
    first.text = "changed"
    second.author = ""
    assert (first.author, second.text) == ("", "changed")
    assert (sheet.comments[0].author, sheet.comments[0].text) == ("", "changed")


def test_comment_has_the_default_repr(sheet):
    sheet.add_comment(1, 1, "t", "a")
    comment = sheet.comments[0]
    assert re.fullmatch(r"<tabrix\.Comment object at 0x[0-9a-fA-F]+>", repr(comment))
