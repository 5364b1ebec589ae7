"""The number format engine (tabrix.format_value) against a real spreadsheet
program: a workbook of value and format code pairs, written by openpyxl,
shown by headless LibreOffice; then Excel's documented results and the codes
that do not parse."""

import csv
from datetime import date, datetime, timezone

import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

import tabrix
from helpers import convert_with_libreoffice
from tabrix import _number_format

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


def shown_by_libreoffice(directory, pairs):
    """LibreOffice's text of each (value, code) pair, as its CSV export shows
    cells; openpyxl writes a code of its own table of built-in formats as
    that format's id."""
    path = directory / "formats.xlsx"
    book = openpyxl.Workbook()
    sheet = book.active
    for row, (value, code) in enumerate(pairs, 1):
        cell = sheet.cell(row=row, column=1, value=value)
        cell.number_format = code
    book.save(path)
    shown = convert_with_libreoffice(path, "csv:Text - txt - csv (StarCalc):44,34,76,1,,1033,false,true,true")
    with open(shown, encoding="utf-8", newline="") as file:
        rows = list(csv.reader(file))
    return [row[0] if row else "" for row in rows] + [""] * (len(pairs) - len(rows))


@pytest.fixture(scope="module", name="shown_by_libreoffice")
def pairs_shown_by_libreoffice(tmp_path_factory):
    return shown_by_libreoffice(tmp_path_factory.mktemp("formats"), PAIRS)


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



def test_builtin_formats_show_as_their_ids_do(tmp_path):
    # A cell that names only a built-in id: LibreOffice shows it in the
    # en-US locale, tabrix shows the table's code for that id.
    from openpyxl.styles.numbers import BUILTIN_FORMATS

    ids = [i for i in range(50) if _number_format.builtin_code(i) is not None]
    assert _number_format.builtin_code(50) is None and _number_format.builtin_code(5) is None
    dates = {*range(14, 23), 45, 46, 47}
    pairs = [(value, BUILTIN_FORMATS[i], i) for i in ids
             for value in ([61.375, 1234.5, 45291.875, 4567.891] if i in dates else [-1234.5, 0.375, 45291.875, 1e7])]
    theirs = shown_by_libreoffice(tmp_path, [(value, code) for value, code, _ in pairs])
    ours = [tabrix.format_value(value, _number_format.builtin_code(i)) for value, _, i in pairs]
    assert ours == theirs


# Excel's documented results, and where they differ from LibreOffice's.
EXACT = [
    (1234.59, "####.#", "1234.6"),
    (8.9, "#.000", "8.900"),
    (0.631, "0.#", "0.6"),
    (12, "#.0#", "12.0"),
    (1234.568, "#.0#", "1234.57"),
    (1, "#.##", "1."),
    (44.398, "???.???", " 44.398"),
    (102.65, "???.???", "102.65 "),
    (2.8, "???.???", "  2.8  "),
    (5.25, "# ???/???", "5   1/4  "),
    (5.3, "# ???/???", "5   3/10 "),
    (12000, "#,###", "12,000"),
    (12000, "#,", "12"),
    (12200000, "0.0,,", "12.2"),
    (12200000, "0.00E+00", "1.22E+07"),
    (12345, "##0.0E+0", "12.3E+3"),
    (0.001, "##0.0E+0", "1.0E-3"),
    (2.675, "0.00", "2.68"),
    (-0.25, "0", "-0"),
    (123456789012, "General", "1.23457E+11"),
    (99999999999.6, "General", "1E+11"),
    (0.00001, "General", "1E-05"),
    (1 / 3, "General", "0.333333333"),
    (1.23456789e100, "General", "1.2346E+100"),
    (2**40, "#,##0", "1,099,511,627,776"),
    (True, "0.00", "TRUE"),
    (False, "General", "FALSE"),
    (float("nan"), "0", "#NUM!"),
    (0, "yyyy-mm-dd", "1900-01-00"),
    (60, "yyyy-mm-dd dddd", "1900-02-29 Wednesday"),
    (-1, "yyyy-mm-dd", "########"),
    (1.5, "[h]:mm", "36:00"),
    (0.75, "h:mm A/P", "6:00 P"),
    (0.4999999, "h:mm:ss", "12:00:00"),
    (datetime(2024, 1, 1, 12, 0, 0, 123456), "hh:mm:ss.000", "12:00:00.123"),
    (datetime(2024, 1, 1, 23, 59, 59, 600000), "yyyy-mm-dd hh:mm:ss", "2024-01-02 00:00:00"),
    (datetime(1900, 1, 1), "yyyy-mm-dd dddd", "1900-01-01 Monday"),
    (datetime(1900, 1, 1), "0", "1"),
    (datetime(2024, 1, 1, 6), "0.00", "45292.25"),
    (date(2024, 1, 1), "mmmm d, yyyy", "January 1, 2024"),
    (datetime(1, 1, 1), "yyyy-mm-dd", "0001-01-01"),
    ("x", '0;0;0;"<"@">"', "<x>"),
    (5, '"x"@', "5"),
    (-5, '"x"', "x"),
    (-5, "0;;0", ""),
    (3, '[<5]"small";[>10]"big";"mid"', "small"),
    (7, '[<5]"small";[>10]"big";"mid"', "mid"),
    (-3, "[<=-1]0;0", "-3"),
    (-3, '[<0]"neg "0;0', "neg 3"),
]


@pytest.mark.parametrize(("value", "code", "text"), EXACT)
def test_exact_results(value, code, text):
    assert tabrix.format_value(value, code) == text


@pytest.mark.parametrize(("value", "code", "colour"), [
    (5, "[Red]0;[Color10]0", "Red"),
    (-5, "[Red]0;[Color10]0", "#008000"),
    ("t", "0;0;0;[blue]@", "Blue"),
    (5, "0", None),
    (True, "[Red]0", None),
])
def test_colours(value, code, colour):
    assert _number_format.show(value, code)[1] == colour


@pytest.mark.parametrize(("code", "message"), [
    ("", "an empty code"),
    ('0 "kg', "unterminated quoted text at offset 2"),
    ("0 kg", "'k' must be quoted or escaped to show as text at offset 2"),
    ("[Foo]0", "unknown '[Foo]' at offset 0"),
    ("[h:mm", "unterminated '[' at offset 0"),
    ("0;0;0;@;0", "more than four sections at offset 7"),
    ("[Color57]0", "colour number must be 1 to 56 in '[Color57]' at offset 0"),
    ("[Red][Blue]0", "a second colour at offset 5"),
    ("[>abc]0", "condition '[>abc]' needs a number at offset 0"),
    ("0.0.0", "a second decimal point at offset 3"),
    ("0E+", "an exponent with no digit placeholder after it at offset 1"),
    ("yyyy 0", "digit placeholder in a date or time code at offset 5"),
    ("0 @", "'@' with digit placeholders at offset 0"),
    ("0\\", "nothing after '\\' at offset 1"),
    ("0." + "0" * 31, "more than 30 decimal places at offset 1"),
    ("ss.0000", "more than 3 digits of a second at offset 2"),
])
def test_codes_that_do_not_parse(code, message):
    with pytest.raises(ValueError) as error:
        tabrix.format_value(1, code)
    assert str(error.value) == f"number format '{code}': {message}"
    with pytest.raises(ValueError, match="at offset|empty"):
        _number_format.check(code)


def excel_general(x):
    """Excel's General at the standard width, from its rule: 15 significant
    digits, then plain form in 11 characters from 1E-04 up to 1E+11, else
    scientific with up to five decimals."""
    from decimal import ROUND_HALF_UP, Decimal

    if x == 0:
        return "0"
    sign, digits = "-" if x < 0 else "", Decimal(f"{abs(x):.14e}")
    exponent = digits.adjusted()
    if -4 <= exponent <= 10:
        decimals = max(0, 9 - exponent) if exponent >= 0 else 9  # what fits beside "0." or the integer digits
        plain = digits.quantize(Decimal(1).scaleb(-decimals), ROUND_HALF_UP)
        if plain.adjusted() <= 10:
            text = f"{plain:f}"
            return sign + (text.rstrip("0").rstrip(".") if "." in text else text)
    # A three-digit exponent leaves four decimals.
    mantissa = digits.scaleb(-exponent).quantize(Decimal(1).scaleb(-4 if abs(exponent) >= 100 else -5), ROUND_HALF_UP)
    if mantissa >= 10:
        mantissa, exponent = mantissa / 10, exponent + 1
    text = f"{mantissa:f}".rstrip("0").rstrip(".")
    return f"{sign}{text}E{'-' if exponent < 0 else '+'}{abs(exponent):02d}"


@settings(max_examples=2000, deadline=None)
@given(st.one_of(st.floats(allow_nan=False, allow_infinity=False),
                 st.floats(-1e12, 1e12).map(lambda x: round(x, 3)),
                 st.integers(-10**13, 10**13).map(float)))
def test_general_follows_excels_rule(x):
    assert tabrix.format_value(x, "General") == excel_general(x)


PIECES = ["0", "#", "?", ".", ",", "%", "E+", "E-", "/", "@", "General", '"ab"', "\\x", "_)", "*-", "[Red]",
          "[Color3]", "[>=10]", "[<0]", "[$€-407]", "[h]", "[mm]", "[ss]", "yyyy", "m", "mmm", "mmmmm", "d", "dddd",
          "h", "hh", "ss", ".000", "AM/PM", "A/P", ";", " ", "-", "1", "16", "(", "[", '"', "]", "€", "x"]


@settings(max_examples=300, deadline=None)
@given(st.lists(st.sampled_from(PIECES), min_size=1, max_size=10).map("".join),
       st.one_of(st.floats(), st.integers(-2**31, 2**31 - 1), st.booleans(), st.text(max_size=5),
                 st.datetimes(), st.dates()))
def test_any_code_parses_or_is_refused(code, value):
    # Whatever the pieces, a code is compiled or refused with a message, and
    # a compiled one shows every kind of value.
    try:
        _number_format.check(code)
    except ValueError as error:
        assert "at offset" in str(error)
        return
    text, colour = _number_format.show(value, code)
    assert isinstance(text, str) and (colour is None or isinstance(colour, str))


def test_values_it_refuses():
    assert _number_format.check("#,##0.00") is None
    with pytest.raises(TypeError, match="value must be str, int, float, bool, datetime.datetime or datetime.date"):
        tabrix.format_value(None, "0")
    with pytest.raises(TypeError, match="tzinfo"):
        tabrix.format_value(datetime(2024, 1, 1, tzinfo=timezone.utc), "0")
    with pytest.raises(TypeError):
        tabrix.format_value(1, 0)
    with pytest.raises(OverflowError):
        tabrix.format_value(10**400, "0")


def test_plain_path_writes_what_the_token_walk_writes(tmp_path):
    # The common shape ([text] #,##0.00 [text]) is written in one go; each
    # such code and value must show as the general walk of its tokens does.
    import random
    import subprocess

    from helpers import build_core_program

    program = build_core_program(tmp_path, "plain_number_format.cpp",
                                 [f"text/number_format/{unit}.cpp"
                                  for unit in ("parser", "lexer", "number_section", "decimal", "general", "colours")]
                                 + ["utils.cpp"])
    rng = random.Random(7)
    codes = [prefix + integer + decimals + suffix
             for prefix in ["", '"$"', "\\+"] for integer in ["0", "#,##0", "00000", "#,###", "#", "#0", "0,000"]
             for decimals in ["", ".", ".0", ".00", ".000000"] for suffix in ["", '" kg"', "%"]]
    lines = [f"{rng.choice(codes)}\t{rng.choice([0, 1, 10, 1e3, 1e6, 1e9, 1e15, 1e20]) * rng.random()!r}"
             for _ in range(20_000)] + [f"{code}\t{value}" for code in codes for value in [0, 0.5, 999.995, 1e300]]
    done = subprocess.run([program], input="".join(line + "\n" for line in lines), capture_output=True, text=True,
                          check=True)
    results = [row.split("\t") for row in done.stdout.splitlines()]
    assert len(results) == len(lines)
    assert all(flag == "1" for flag, _, _ in results)
    assert [(line, plain) for line, (_, plain, general) in zip(lines, results) if plain != general] == []


def test_the_native_module_stays_private():
    import pickle
    import sys

    import _tabrix

    assert sys.modules["tabrix._number_format"] is _number_format
    assert not hasattr(_tabrix, "_number_format") and "format_value" not in _tabrix.__all__
    assert pickle.loads(pickle.dumps(tabrix.format_value)) is tabrix.format_value
