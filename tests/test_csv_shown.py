"""write_csv(shown=True): each field as the cell's number format shows it,
through a stylesheet or without one, checked against a table of cases and
against the number format engine (tabrix.format_value) itself."""

import csv
import io
from datetime import datetime

import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

import tabrix
from tabrix import Style, Stylesheet

WHEN = datetime(2026, 1, 31, 13, 45, 7)
DEFAULT_DATETIME = Stylesheet().datetime_format
STYLES = Stylesheet(
    {"money": Style(number_format="#,##0.00;[Red](#,##0.00)"),
     "percent": Style(number_format="0.0%"),
     "date": Style(number_format="yyyy-mm-dd"),
     "text": Style(number_format='"id "@'),
     "bold": Style(bold=True)},
    datetime_format="dd/mm/yyyy hh:mm")


def set_value(cell, value):
    if isinstance(value, bool):
        cell.set_value_bool(value)
    elif isinstance(value, int):
        cell.set_value_integer(value)
    elif isinstance(value, float):
        cell.set_value_number(value)
    elif isinstance(value, datetime):
        cell.set_value_datetime(value)
    else:
        cell.value = value


def fields(sheet, **options):
    out = io.BytesIO()
    tabrix.write_csv(sheet, out, **options)
    return list(csv.reader(io.StringIO(out.getvalue().decode())))[0]


@pytest.mark.parametrize(("value", "style", "with_styles", "without_styles"), [
    (1234.5, "money", "1,234.50", "1234.5"),
    (-1234.5, "money", "(1,234.50)", "-1234.5"),
    (7, "money", "7.00", "7"),
    (0.125, "percent", "12.5%", "0.125"),
    (WHEN, "date", "2026-01-31", "2026-01-31 13:45:07"),
    (WHEN, "bold", "31/01/2026 13:45", "2026-01-31 13:45:07"),       # General: the date-time format
    (WHEN, "undefined", "31/01/2026 13:45", "2026-01-31 13:45:07"),  # the default style, General too
    (45000.0, "date", "2023-03-15", "45000"),                        # a serial under a date code
    (0.1 + 0.2, "bold", "0.3", "0.3"),
    (1e20, None, "1E+20", "1E+20"),
    (123456789012.0, None, "1.23457E+11", "1.23457E+11"),
    (True, "money", "TRUE", "TRUE"),
    ("x7", "text", "id x7", "x7"),
    ("a,b", "money", "a,b", "a,b"),
    ("=1+1", "text", "id =1+1", "'=1+1"),                             # neutralised as shown
])
def test_shown_fields(book, value, style, with_styles, without_styles):
    sheet = book.add_sheet("S")
    cell = sheet.cell(1, 1)
    set_value(cell, value)
    if style is not None:
        cell.style = style
    assert fields(sheet, shown=True, styles=STYLES) == [with_styles]
    assert fields(sheet, shown=True) == [without_styles]


def test_text_forms_stay_the_default(book):
    sheet = book.add_sheet("S")
    sheet.cell(1, 1).set_value_number(1234.5)
    sheet.cell(1, 1).style = "money"
    sheet.cell(1, 2).set_value_datetime(WHEN)
    assert fields(sheet) == fields(sheet, styles=STYLES) == ["1234.5", "2026-01-31 13:45:07"]
    with pytest.raises(TypeError, match="Stylesheet"):
        fields(sheet, shown=True, styles={"money": Style()})
    with pytest.raises(TypeError, match="shown"):
        fields(sheet, shown="yes")


CODES = ["General", "0", "0.00", "#,##0", "#,##0.00;[Red]-#,##0.00", "0%", "0.00E+00", "# ?/?", '"$"#,##0_);("$"#,##0)',
         "yyyy-mm-dd", "d mmm yyyy h:mm AM/PM", "[h]:mm:ss", "mm:ss.0", "@", '0;-0;"zero";"text "@', "[>=100]0;0.0"]
VALUES = st.one_of(
    st.floats(allow_nan=False, allow_infinity=False, min_value=-1e12, max_value=1e12),
    st.integers(-(2**31), 2**31 - 1),
    st.datetimes(min_value=datetime(1900, 3, 1), max_value=datetime(9999, 12, 31)),
    st.booleans(),
    st.text(st.characters(codec="utf-8", exclude_categories=("Cs", "Cc")), max_size=8).map(lambda t: "t" + t),
)


@settings(max_examples=60, deadline=None)
@given(st.lists(st.tuples(VALUES, st.sampled_from(CODES)), min_size=1, max_size=12))
def test_shown_agrees_with_the_number_format_engine(pairs):
    book = tabrix.Book()
    sheet = book.add_sheet("S")
    styles = Stylesheet({f"c{i}": Style(number_format=code) for i, code in enumerate(CODES)})
    for col, (value, code) in enumerate(pairs, start=1):
        cell = sheet.cell(1, col)
        set_value(cell, value)
        cell.style = f"c{CODES.index(code)}"
    # A date-time in General shows in the stylesheet's date-time format.
    expected = [tabrix.format_value(value, DEFAULT_DATETIME if isinstance(value, datetime) and code == "General"
                                    else code) for value, code in pairs]
    assert fields(sheet, shown=True, styles=styles, escape_formulas=False) == expected
