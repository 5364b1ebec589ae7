"""The number format engine (tabrix.format_value) against a real spreadsheet
program: a workbook of value and format code pairs, written by openpyxl,
shown by headless LibreOffice; then Excel's documented results and the codes
that do not parse."""

import csv
from datetime import date, datetime

import pytest

import tabrix
from helpers import convert_with_libreoffice

openpyxl = pytest.importorskip("openpyxl")

NUMBER_CODES = [
    "General", "0", "0.00", "#,##0", "#,##0.00", "#,##0.000", "0.0#", "0.??", "000-00-0000", "00000", "0%",
    "0.00%", "0.00E+00", "##0.0E+0", "0.0E-0", '"$"#,##0.00', "[$€-407]#,##0.00", "[$-409]0.00", '0 "units"', "\\+0",
    "0_);(0)", "#,##0.00_);[Red](#,##0.00)", '0;-0;"zero"', '0.00;(0.00);"-"', '[>=100]"big "0;[<0]"neg "0;"small "0',
    "[Red]0.0", "[Color10]0", "0*-", "* #,##0", "#,##0;;",
]
NUMBER_VALUES = [0, 1, -1, 7, 0.5, -0.75, 3.14159, -2.675, 1234.5678, -1234567.891, 0.001234, 98765.4321,
                 123456789, 1e20, 1e-10, 2.5, -1000, 0.045, 65535.999, 42.42, 314159.265]
# Codes that divide by 1000, with values that do not round to zero.
SCALED_CODES = ["#,##0,", '0.0,,"M"', "#,##0.0,,"]
SCALED_VALUES = [0, 999, 1500, -1234567.891, 98765432.1, 1e20]
FRACTION_CODES = ["# ?/?", "# ??/??", "?/?", "# ??/16", "# ?/8", "0 ?/?"]
FRACTION_VALUES = [0, 1, -1, 7, 0.5, -0.75, 3.14159, -2.675, 1234.5678, 0.001234, 123456789]
# Whole seconds that a double holds exactly, so that no program's rounding of
# the time of day can matter: around 1900-03-01, 1970, today and 9999.
DATE_VALUES = [61, 62, 100.5, 25569.75, 36526, 43890.5, 47484.25, 45000.3125, 45291.890625, datetime(2024, 2, 29, 13, 30), date(1999, 12, 31)]
DATE_CODES = [
    "yyyy-mm-dd", "d-mmm-yy", "dddd, mmmm d, yyyy", "mmm", "mmmmm", "ddd dd", "yy", "h:mm AM/PM", "hh:mm:ss",
    "h:mm:ss am/pm", "[h]:mm:ss", "[mm]:ss", "[ss]", "mm:ss.00", "yyyy-mm-dd hh:mm", "m/d/yy hh:mm", "h:mm a/p",
    "mm/dd/yy", "[Blue]dd/mm/yyyy", "hh:mm", "d mmmm yyyy", "yyyy",
]
TEXT_VALUES = ["abc", "5", "Ünïcode €", "-1"]
TEXT_CODES = ["@", '"t "@', '0;0;0;"[" @ "]"', "0.00", "General", '[Red]0;0;0;[Blue]@"!"', '"<"@">"', '@" units"']
# What each pair of the workbook is: value, code.
PAIRS = ([(value, code) for code in NUMBER_CODES for value in NUMBER_VALUES] +
         [(value, code) for code in SCALED_CODES for value in SCALED_VALUES] +
         [(value, code) for code in FRACTION_CODES for value in FRACTION_VALUES] +
         [(value, code) for code in DATE_CODES for value in DATE_VALUES] +
         [(value, code) for code in TEXT_CODES for value in TEXT_VALUES] +
         [(value, "General") for value in [12345.678, -0.0001, 1e-3, 99999, 1e10, 2**31, 0.1 + 0.2, 1e15]] +
         [(2958465.0078125, "yyyy-mm-dd hh:mm:ss"), (3.14159, "#.##"), (-2.675, "#.##")] +
         [(59, "yyyy-mm-dd"), (60, "yyyy-mm-dd"), (1, "yyyy-mm-dd ddd"), (1, "#.##"), (-0.25, "0"),
          (-1e-10, "0.00"), (0.4999999, "h:mm:ss"), (0.75, "h:mm A/P")])

# Where LibreOffice shows something else than Excel, tabrix follows Excel:
# pair -> (LibreOffice's text, why).
KNOWN_DIFFERENCES = {
    (1e20, "General"): ("1E+020", "LibreOffice writes exponents of General with three digits"),
    (1e15, "General"): ("1000000000000000", "Excel's General shows at most 11 characters: 1E+15"),
    (59, "yyyy-mm-dd"): ("1900-02-27", "Excel's 1900 system counts a 1900-02-29; LibreOffice does not, so "
                                       "serials before 61 fall a day earlier there"),
    (60, "yyyy-mm-dd"): ("1900-02-28", "Excel's phantom 1900-02-29 (see above)"),
    (1, "yyyy-mm-dd ddd"): ("1899-12-31 Sun", "serial 1 is 1900-01-01 to Excel (see above)"),
    (1, "#.##"): ("1", "Excel keeps the decimal point when no decimal shows: 1."),
    (-0.25, "0"): ("0", "Excel keeps the sign of a negative value that rounds to zero: -0"),
    (-1e-10, "0.00"): ("0.00", "as above: -0.00"),
    (0.4999999, "h:mm:ss"): ("11:59:59", "Excel rounds to the second shown, LibreOffice truncates: 12:00:00"),
    (0.75, "h:mm A/P"): ("6:00 p", "Excel keeps the letter case of A/P: 6:00 P"),
}


@pytest.fixture(scope="module")
def shown_by_libreoffice(tmp_path_factory):
    """LibreOffice's text of every pair, as its CSV export shows cells."""
    path = tmp_path_factory.mktemp("formats") / "formats.xlsx"
    book = openpyxl.Workbook()
    sheet = book.active
    for row, (value, code) in enumerate(PAIRS, 1):
        cell = sheet.cell(row=row, column=1, value=value)
        cell.number_format = code
    book.save(path)
    shown = convert_with_libreoffice(path, "csv:Text - txt - csv (StarCalc):44,34,76,1,,1033,false,true,true")
    with open(shown, encoding="utf-8", newline="") as file:
        rows = list(csv.reader(file))
    return [row[0] if row else "" for row in rows] + [""] * (len(PAIRS) - len(rows))


def test_shows_what_libreoffice_shows(shown_by_libreoffice):
    assert len(PAIRS) >= 300
    differences = []
    for (value, code), theirs in zip(PAIRS, shown_by_libreoffice, strict=True):
        ours = tabrix.format_value(value, code)
        if ours != theirs:
            differences.append(((value, code), ours, theirs))
    unexplained = [d for d in differences if KNOWN_DIFFERENCES.get(d[0], (None,))[0] != d[2]]
    assert unexplained == [], "(value, code), tabrix's text, LibreOffice's text"
    assert len(differences) <= len(PAIRS) // 100
    # Every known difference is still one: the table lists no case that has since come to agree.
    assert {pair for pair, _, _ in differences} == set(KNOWN_DIFFERENCES)

