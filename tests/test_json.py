"""The compact JSON text of a book, and its dictionary form."""

from __future__ import annotations

import json
import math
from datetime import datetime
from decimal import Decimal

import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

import tabrix

# ---------------------------------------------------------------------------
# Independent oracles for the exact text.

_SHORT_ESCAPES = {'"': '\\"', "\\": "\\\\", "\b": "\\b", "\t": "\\t", "\n": "\\n", "\f": "\\f", "\r": "\\r"}


def q(s: str) -> str:
    """A JSON string as the writer must spell it."""
    out = []
    for ch in s:
        if ch in _SHORT_ESCAPES:
            out.append(_SHORT_ESCAPES[ch])
        elif ord(ch) < 0x20:
            out.append(f"\\u{ord(ch):04x}")
        else:
            out.append(ch)
    return '"' + "".join(out) + '"'


def num(x: float) -> str:
    """A float as the writer must spell it, derived from repr's shortest digits."""
    if math.isnan(x) or math.isinf(x):
        return "null"
    if x == 0:
        return "-0.0" if math.copysign(1.0, x) < 0 else "0.0"
    sign = "-" if x < 0 else ""
    t = Decimal(repr(abs(x))).as_tuple()
    p = len(t.digits) + t.exponent  # value is 0.<digits> * 10**p
    d = "".join(map(str, t.digits)).rstrip("0")
    if x.is_integer() and p <= 16:
        body = d + "0" * (p - len(d)) + ".0"
    elif 1 <= p <= 16:
        body = d[:p] + "." + d[p:]
    elif -4 <= p <= 0:
        body = "0." + "0" * -p + d
    else:
        body = d[0] + ("." + d[1:] if len(d) > 1 else "") + "e" + str(p - 1)
    return sign + body


def dt_text(dt: datetime) -> str:
    s = dt.isoformat()
    # isoformat always shows six fraction digits; whole milliseconds show three.
    if dt.microsecond and dt.microsecond % 1000 == 0:
        s = s[:-3]
    return '"' + s + '"'


def cell_obj(row, col, value, data_type, formula=None, style=None, hidden=None) -> str:
    parts = [f'"row":{row}', f'"column":{col}', f'"value":{value}']
    if formula is not None:
        parts.append('"formula":' + q(formula))
    parts.append('"data_type":' + q(data_type))
    if style is not None:
        parts.append('"style_id":' + q(style))
    if hidden is not None:
        parts.append('"hidden_value":' + q(hidden))
    return "{" + ",".join(parts) + "}"


def comment_obj(row, col, author, text) -> str:
    return f'{{"row":{row},"column":{col},"author":{q(author)},"text":{q(text)}}}'


def sheet_obj(name="S", state="visible", merges=(), cells=(), rows="", cols="", comments=()) -> str:
    rd = ('{"rows":{' + rows + "}," if rows else "{") + '"default_height":20.0}'
    cd = ('{"columns":{' + cols + "}," if cols else "{") + '"default_width":22.5}'
    return (
        '{"name":' + q(name) + ',"sheet_state":' + q(state)
        + ',"merge_cells":[' + ",".join(merges) + "]"
        + ',"cells":[' + ",".join(cells) + "]"
        + ',"row_dimensions":' + rd + ',"column_dimensions":' + cd
        + ',"comments":[' + ",".join(comments) + "]}"
    )


def book_text(*sheets: str) -> str:
    return '{"sheets":[' + ",".join(sheets) + "]}"


def one_cell(setup) -> str:
    book = tabrix.Book()
    setup(book.add_sheet("S").cell(1, 1))
    return book.to_json()


# ---------------------------------------------------------------------------
# Exact text of representative books.


def test_empty_book():
    book = tabrix.Book()
    assert book.to_json() == '{"sheets":[]}'
    assert book.to_dict() == {"sheets": []}


def test_new_sheets_in_book_order():
    book = tabrix.Book()
    book.add_sheet("Data")
    book.add_sheet("", "hidden")
    book.add_sheet("Data", sheet_state="odd state")
    assert book.to_json() == (
        '{"sheets":[{"name":"Data","sheet_state":"visible","merge_cells":[],"cells":[],'
        '"row_dimensions":{"default_height":20.0},"column_dimensions":{"default_width":22.5},"comments":[]},'
        '{"name":"","sheet_state":"hidden","merge_cells":[],"cells":[],'
        '"row_dimensions":{"default_height":20.0},"column_dimensions":{"default_width":22.5},"comments":[]},'
        '{"name":"Data","sheet_state":"odd state","merge_cells":[],"cells":[],'
        '"row_dimensions":{"default_height":20.0},"column_dimensions":{"default_width":22.5},"comments":[]}]}'
    )


def test_cell_without_value():
    assert one_cell(lambda c: None) == book_text(sheet_obj(cells=['{"row":1,"column":1,"value":null,"data_type":"s"}']))


@pytest.mark.parametrize(
    "text, value, data_type",
    [
        ("", "null", "General"),
        ("abc", '"abc"', "s"),
        (" 42", '" 42"', "s"),
        ("2024-01-31T13:45:00", '"2024-01-31T13:45:00"', "s"),
        ("42", "42", "n"),
        ("-0", "0", "n"),
        ("+7", "7", "n"),
        ("-2147483648", "-2147483648", "n"),
        ("2147483647", "2147483647", "n"),
        ("2147483648", "2147483648.0", "n"),
        ("4.5", "4.5", "n"),
        ("5.0", "5.0", "n"),
        ("1e3", "1000.0", "n"),
        ("-0.0", "-0.0", "n"),
        ("nan", "null", "n"),
        ("-INF", "null", "n"),
        ("1e400", "null", "n"),
        ("true", "true", "b"),
        ("FALSE", "false", "b"),
        ("2024-01-31 13:45:00", '"2024-01-31T13:45:00"', "d"),
    ],
)
def test_value_from_text(text, value, data_type):
    book = tabrix.Book()
    book.add_sheet("S").cell(1, 1, text)
    assert book.to_json() == book_text(sheet_obj(cells=[cell_obj(1, 1, value, data_type)]))


@pytest.mark.parametrize(
    "setup, value, data_type",
    [
        (lambda c: c.set_value_integer(-5), "-5", "n"),
        (lambda c: c.set_value_integer(True), "1", "n"),
        (lambda c: c.set_value_number(7), "7.0", "n"),
        (lambda c: c.set_value_bool(True), "true", "b"),
        (lambda c: c.set_value_bool(False), "false", "b"),
        (lambda c: c.set_value_datetime(datetime(2024, 1, 31, 13, 45)), '"2024-01-31T13:45:00"', "d"),
    ],
)
def test_value_from_setters(setup, value, data_type):
    assert one_cell(setup) == book_text(sheet_obj(cells=[cell_obj(1, 1, value, data_type)]))


def test_optional_cell_fields():
    book = tabrix.Book()
    s = book.add_sheet("S")
    full = s.cell(1, 1, "3")
    full.formula = "=A1+1"
    full.style = "bold"
    full.hidden_value = "h"
    s.cell(1, 2, "x").style = ""  # an empty style is present, not absent
    s.cell(1, 3).hidden_value = "only"
    s.cell(1, 4, "4.5")
    s.cell(1, 4)  # keeps the number, code becomes "s"
    f = s.cell(1, 5, "9")
    f.formula = ""
    f.value = "10"  # a new value drops the formula
    assert book.to_json() == book_text(sheet_obj(cells=[
        cell_obj(1, 1, "3", "f", formula="=A1+1", style="bold", hidden="h"),
        cell_obj(1, 2, '"x"', "s", style=""),
        cell_obj(1, 3, "null", "s", hidden="only"),
        cell_obj(1, 4, "4.5", "s"),
        cell_obj(1, 5, "10", "n"),
    ]))


@settings(max_examples=50)
@given(st.sets(st.tuples(st.integers(0, 2**32 - 1), st.integers(0, 2**16 - 1)), max_size=200))
def test_cells_listed_by_row_then_column(coords):
    book = tabrix.Book()
    s = book.add_sheet("S")
    for r, c in coords:
        s.cell(r, c)
    got = [(x["row"], x["column"]) for x in book.to_dict()["sheets"][0]["cells"]]
    assert got == sorted(coords)


def test_cell_order_exact():
    book = tabrix.Book()
    s = book.add_sheet("S")
    for r, c in [(5, 1), (1, 2), (10, 1), (1, 1), (9, 65535), (0, 0), (4294967295, 0)]:
        s.cell(r, c, "1")
    order = [(0, 0), (1, 1), (1, 2), (5, 1), (9, 65535), (10, 1), (4294967295, 0)]
    assert book.to_json() == book_text(sheet_obj(cells=[cell_obj(r, c, "1", "n") for r, c in order]))


# Every boundary of the number rules, with the text expected at it.
NUMBERS = [
    (0.0, "0.0"),
    (-0.0, "-0.0"),
    (1.0, "1.0"),
    (20.0, "20.0"),
    (100.0, "100.0"),
    (-3.25, "-3.25"),
    (0.1, "0.1"),
    (0.5, "0.5"),
    (123.456, "123.456"),
    (0.30000000000000004, "0.30000000000000004"),
    (1e15, "1000000000000000.0"),
    (9007199254740992.0, "9007199254740992.0"),
    (9999999999999998.0, "9999999999999998.0"),
    (1234567890123456.8, "1234567890123456.8"),
    (1e16, "1e16"),
    (1.5e16, "1.5e16"),
    (12345678901234568.0, "1.2345678901234568e16"),
    (1e21, "1e21"),
    (1.2345678901234568e20, "1.2345678901234568e20"),
    (-1e100, "-1e100"),
    (1.7976931348623157e308, "1.7976931348623157e308"),
    (0.001234, "0.001234"),
    (0.00001, "0.00001"),
    (0.000015, "0.000015"),
    (-0.00001, "-0.00001"),
    (1e-6, "1e-6"),
    (1.5e-7, "1.5e-7"),
    (-1e-7, "-1e-7"),
    (5e-324, "5e-324"),
    (2.2250738585072014e-308, "2.2250738585072014e-308"),
    (math.nan, "null"),
    (math.inf, "null"),
    (-math.inf, "null"),
]


@pytest.mark.parametrize("x, text", NUMBERS, ids=[t for _, t in NUMBERS])
def test_number_form(x, text):
    assert num(x) == text  # the oracle agrees with the table
    got = one_cell(lambda c: c.set_value_number(x))
    assert got == book_text(sheet_obj(cells=[cell_obj(1, 1, text, "n")]))


@given(st.one_of(
    st.floats(),
    st.builds(lambda d, e: float(f"{d}e{e}"), st.integers(1, 10**17), st.integers(-30, 10)),
    st.integers(-(2**63), 2**63).map(float),
))
@settings(max_examples=500)
def test_number_form_property(x):
    text = one_cell(lambda c: c.set_value_number(x))
    assert text == book_text(sheet_obj(cells=[cell_obj(1, 1, num(x), "n")]))
    back = json.loads(text)["sheets"][0]["cells"][0]["value"]
    if math.isfinite(x):
        assert back == x and math.copysign(1.0, back) == math.copysign(1.0, x)
    else:
        assert back is None


@pytest.mark.parametrize("value", [0, 1, -1, 2147483647, -2147483648, 1000000])
def test_integers(value):
    got = one_cell(lambda c: c.set_value_integer(value))
    assert got == book_text(sheet_obj(cells=[cell_obj(1, 1, str(value), "n")]))


ESCAPES = [
    ('"', '\\"'),
    ("\\", "\\\\"),
    ("\b", "\\b"),
    ("\t", "\\t"),
    ("\n", "\\n"),
    ("\f", "\\f"),
    ("\r", "\\r"),
    ("\x00", "\\u0000"),
    ("\x01", "\\u0001"),
    ("\x0b", "\\u000b"),
    ("\x1b", "\\u001b"),
    ("\x1f", "\\u001f"),
    ("/", "/"),
    ("\x7f", "\x7f"),
    ("\x80", "\x80"),
    ("é", "é"),
    ("\u2028", "\u2028"),
    ("日本", "日本"),
    ("😀", "😀"),
]


def every_text_place(s: str) -> tabrix.Book:
    """A book holding s in each place a string is written."""
    book = tabrix.Book()
    sheet = book.add_sheet(s, s)
    sheet.cell(1, 1, "x" + s)  # the leading x keeps it a text
    sheet.cell(1, 2).formula = s
    c = sheet.cell(1, 3)
    c.style = s
    c.hidden_value = s
    sheet.add_comment(2, 1, s, s + "!")
    return book


def every_text_place_expected(s: str) -> str:
    return book_text(sheet_obj(
        name=s,
        state=s,
        cells=[
            cell_obj(1, 1, q("x" + s), "s"),
            cell_obj(1, 2, "null", "f", formula=s),
            cell_obj(1, 3, "null", "s", style=s, hidden=s),
        ],
        comments=[comment_obj(2, 1, s + "!", s)],
    ))


@pytest.mark.parametrize("ch, escaped", ESCAPES, ids=[f"U+{ord(c[0]):04X}" for c, _ in ESCAPES])
def test_escaping(ch, escaped):
    s = "a" + ch + "b" + ch
    assert q(s) == '"a' + escaped + "b" + escaped + '"'
    book = every_text_place(s)
    assert book.to_json() == every_text_place_expected(s)
    assert book.to_dict()["sheets"][0]["name"] == s


_TRICKY = st.sampled_from(list('"\\\b\t\n\f\r\x00\x01\x1b\x1f\x7f/é\u2028😀'))


@given(st.text(st.one_of(_TRICKY, st.characters(max_codepoint=0x7F), st.characters(exclude_categories=("Cs",)))))
@settings(max_examples=300, deadline=None)
def test_escaping_property(s):
    book = every_text_place(s)
    text = book.to_json()
    assert text == every_text_place_expected(s)
    sheet = json.loads(text)["sheets"][0]
    assert sheet["name"] == s
    assert sheet["cells"][0]["value"] == "x" + s
    assert sheet["comments"][0]["text"] == s


@pytest.mark.parametrize(
    "dt, text",
    [
        (datetime(2024, 1, 31, 13, 45, 0, 250000), "2024-01-31T13:45:00.250"),
        (datetime(2024, 1, 31, 13, 45, 0, 123456), "2024-01-31T13:45:00.123456"),
        (datetime(2024, 1, 31, 13, 45, 0, 1000), "2024-01-31T13:45:00.001"),
        (datetime(2024, 1, 31, 13, 45, 0, 1), "2024-01-31T13:45:00.000001"),
        (datetime(2024, 1, 31, 13, 45, 0, 100), "2024-01-31T13:45:00.000100"),
        (datetime(2024, 2, 29, 0, 0, 0), "2024-02-29T00:00:00"),
        (datetime(1, 1, 1), "0001-01-01T00:00:00"),
        (datetime(999, 12, 31, 23, 59, 59), "0999-12-31T23:59:59"),
        (datetime(9999, 12, 31, 23, 59, 59, 999999), "9999-12-31T23:59:59.999999"),
    ],
)
def test_datetime_form(dt, text):
    got = one_cell(lambda c: c.set_value_datetime(dt))
    assert got == book_text(sheet_obj(cells=[cell_obj(1, 1, '"' + text + '"', "d")]))


@pytest.mark.parametrize("text", ["+10000-01-01T00:00:00", "-0001-02-03T04:05:06.500", "0000-01-01T00:00:00.000120",
                                  "+32767-12-31T23:59:59.000000001"])
def test_datetime_beyond_python_years_reads_back_as_written(text):
    written = book_text(sheet_obj(cells=[cell_obj(1, 1, '"' + text + '"', "d")]))
    book = tabrix.load_book(written)
    assert book.to_json() == written
    assert book.sheets[0].get_value_cell(1, 1) == text.replace("T", " ")


@given(st.datetimes())
def test_datetime_form_property(dt):
    got = one_cell(lambda c: c.set_value_datetime(dt))
    assert got == book_text(sheet_obj(cells=[cell_obj(1, 1, dt_text(dt), "d")]))


def test_merged_ranges_in_insertion_order():
    book = tabrix.Book()
    s = book.add_sheet("S")
    s.add_merge_cells(1, 2, 1, 3)
    s.add_merge_cells(1, 2, 1, 3)
    s.add_merge_cells(5, 2, 4, 1)
    s.add_merge_cells(4294967295, 0, 65535, 0)
    assert book.to_json() == book_text(sheet_obj(merges=["[1,2,1,3]", "[1,2,1,3]", "[5,2,4,1]", "[4294967295,0,65535,0]"]))


@pytest.mark.parametrize(
    "setup, rows, cols",
    [
        (lambda s: s.set_hidden_row(4, True), '"4":{"row_num":4,"height":20.0,"hidden":true}', ""),
        (lambda s: (s.set_hidden_row(4, True), s.set_height_row(4, 35.5)), '"4":{"row_num":4,"height":35.5,"hidden":true}', ""),
        (lambda s: s.set_height_row(4294967295, -1.0), '"4294967295":{"row_num":4294967295,"height":-1.0,"hidden":false}', ""),
        (lambda s: s.set_height_row(0, math.nan), '"0":{"row_num":0,"height":null,"hidden":false}', ""),
        (lambda s: s.set_width_column(3, 0.0), "", '"3":{"col_num":3,"width":0.0,"hidden":false}'),
        (lambda s: s.set_hidden_column(65535, True), "", '"65535":{"col_num":65535,"width":22.5,"hidden":true}'),
        (lambda s: s.set_width_column(2, math.inf), "", '"2":{"col_num":2,"width":null,"hidden":false}'),
        (lambda s: (s.set_width_column(2, 1e16), s.set_height_row(1, 0.00001)),
         '"1":{"row_num":1,"height":0.00001,"hidden":false}', '"2":{"col_num":2,"width":1e16,"hidden":false}'),
    ],
)
def test_dimension_entries(setup, rows, cols):
    book = tabrix.Book()
    setup(book.add_sheet("S"))
    assert book.to_json() == book_text(sheet_obj(rows=rows, cols=cols))


def test_many_dimension_entries_as_maps():
    book = tabrix.Book()
    s = book.add_sheet("S")
    for r in range(1, 40):
        s.set_height_row(r, r + 0.5)
    s.set_hidden_row(7, True)
    for c in (1, 300, 65535):
        s.set_hidden_column(c, True)
    text = book.to_json()
    sheet = json.loads(text)["sheets"][0]
    rows = sheet["row_dimensions"]
    assert list(rows) == ["rows", "default_height"]
    assert rows["rows"] == {str(r): {"row_num": r, "height": r + 0.5, "hidden": r == 7} for r in range(1, 40)}
    assert all(list(v) == ["row_num", "height", "hidden"] for v in rows["rows"].values())
    cols = sheet["column_dimensions"]
    assert list(cols) == ["columns", "default_width"]
    assert cols["columns"] == {str(c): {"col_num": c, "width": 22.5, "hidden": True} for c in (1, 300, 65535)}
    assert all(list(v) == ["col_num", "width", "hidden"] for v in cols["columns"].values())
    assert book.to_dict() == json.loads(text)


def test_comments_in_insertion_order_and_live():
    book = tabrix.Book()
    s = book.add_sheet("S")
    s.add_comment(3, 2, "first", "ann")
    s.add_comment(3, 2, "", "")
    s.add_comment(0, 65535, "far", "bob")
    s.comments[1].text = "edited"
    assert s.max_row == 0  # comments make no cells
    assert book.to_json() == book_text(sheet_obj(comments=[
        comment_obj(3, 2, "ann", "first"),
        comment_obj(3, 2, "", "edited"),
        comment_obj(0, 65535, "bob", "far"),
    ]))


def test_copy_shares_cells_and_comments_only():
    book = tabrix.Book()
    src = book.add_sheet("Src")
    src.cell(1, 1, "1")
    src.cell(2, 1, "x")
    src.add_comment(1, 1, "note", "ann")
    src.set_height_row(1, 30.0)
    src.add_merge_cells(1, 1, 1, 2)
    copy = book.copy_sheet(src)

    copy.cells[0].value = "7"  # a cell both sheets hold
    copy.comments[0].author = "eve"
    copy.cell(3, 3, "new")
    copy.set_height_row(1, 40.0)
    copy.add_merge_cells(2, 2, 2, 2)
    src.cell(2, 1).formula = "=1"  # shared record: reaches the copy too

    shared = [cell_obj(1, 1, "7", "n"), cell_obj(2, 1, '"x"', "f", formula="=1")]
    note = [comment_obj(1, 1, "eve", "note")]
    assert book.to_json() == book_text(
        sheet_obj(name="Src", merges=["[1,1,1,2]"], cells=shared,
                  rows='"1":{"row_num":1,"height":30.0,"hidden":false}', comments=note),
        sheet_obj(name="Sheet 2", merges=["[1,1,1,2]", "[2,2,2,2]"], cells=shared + [cell_obj(3, 3, '"new"', "s")],
                  rows='"1":{"row_num":1,"height":40.0,"hidden":false}', comments=note),
    )


def test_text_follows_later_changes():
    book = tabrix.Book()
    s = book.add_sheet("A")
    before = book.to_json()
    book.sheets[0].name = "B"
    book.get_sheet_index(0).cell(1, 1, "1")
    assert book.to_json() != before
    assert book.to_json() == book_text(sheet_obj(name="B", cells=[cell_obj(1, 1, "1", "n")]))
    assert s.name == "B"


# ---------------------------------------------------------------------------
# Dictionary form and Service.


def build_rich(add_sheet, copy_sheet):
    a = add_sheet("Data")
    a.cell(1, 1, "name")
    a.cell(1, 2, "4.5")
    a.cell(2, 1, "2024-01-31 13:45:00")
    a.cell(2, 2, "true")
    a.cell(2, 3, "nan")
    a.cell(3, 1).set_value_datetime(datetime(2024, 1, 31, 13, 45, 0, 250000))
    a.cell(3, 2).set_value_number(-0.0)
    a.cell(3, 3).set_value_number(1e16)
    a.cell(4, 4, "=x").formula = "=SUM(A1:A3)"
    a.cell(5, 5).style = "s\u00e9\n"
    a.add_merge_cells(1, 2, 1, 3)
    a.add_comment(1, 1, 'say "hi"', "ann")
    a.set_hidden_row(4, True)
    a.set_height_row(9, 12.25)
    a.set_width_column(2, 0.0)
    a.set_hidden_column(3, True)
    add_sheet("Empty", "hidden")
    copy_sheet(a).cell(9, 9, "copy only")


def build_empty(add_sheet, copy_sheet):
    pass


def build_new_sheet(add_sheet, copy_sheet):
    add_sheet("Data")


BUILDERS = [build_empty, build_new_sheet, build_rich]


@pytest.mark.parametrize("build", BUILDERS)
def test_to_dict_is_loads_of_to_json(build):
    book = tabrix.Book()
    build(book.add_sheet, book.copy_sheet)
    d = book.to_dict()
    assert type(d) is dict
    assert d == json.loads(book.to_json())


def test_dictionary_types():
    book = tabrix.Book()
    build_rich(book.add_sheet, book.copy_sheet)
    sheet = book.to_dict()["sheets"][0]
    values = {(c["row"], c["column"]): c["value"] for c in sheet["cells"]}
    assert values[(1, 2)] == 4.5 and type(values[(1, 2)]) is float
    assert values[(3, 3)] == 1e16 and type(values[(3, 3)]) is float
    assert values[(2, 2)] is True and values[(2, 3)] is None
    assert values[(2, 1)] == "2024-01-31T13:45:00"
    assert values[(3, 1)] == "2024-01-31T13:45:00.250"
    assert math.copysign(1.0, values[(3, 2)]) == -1.0
    assert set(sheet["row_dimensions"]["rows"]) == {"4", "9"}
    assert sheet["merge_cells"] == [[1, 2, 1, 3]]


@pytest.mark.parametrize("build", BUILDERS)
def test_service_matches_book(build):
    book = tabrix.Book()
    build(book.add_sheet, book.copy_sheet)
    service = tabrix.Service(None)
    build(service._add_sheet, service._copy_sheet)
    assert type(service.to_json()) is str
    text = service.to_json()
    # Member order of "rows"/"columns" is free, so compare the parsed forms too.
    assert json.loads(text) == json.loads(book.to_json())
    assert service.to_dict() == book.to_dict() == json.loads(text)


def test_service_exact_text():
    service = tabrix.Service(conn_db=object())
    assert service.to_json() == '{"sheets":[]}'
    service._add_sheet("A").cell(1, 1, "1")
    assert service.to_json() == book_text(sheet_obj(name="A", cells=[cell_obj(1, 1, "1", "n")]))


# ---------------------------------------------------------------------------
# Lone surrogates cannot enter the book.

BAD = "a\ud800b"


@pytest.mark.parametrize(
    "change",
    [
        lambda b, s, c, m: setattr(c, "value", BAD),
        lambda b, s, c, m: setattr(c, "formula", BAD),
        lambda b, s, c, m: setattr(c, "style", BAD),
        lambda b, s, c, m: setattr(c, "hidden_value", BAD),
        lambda b, s, c, m: s.cell(2, 2, BAD),
        lambda b, s, c, m: setattr(s, "name", BAD),
        lambda b, s, c, m: s.set_sheet_state("\udfff"),
        lambda b, s, c, m: s.add_comment(5, 5, BAD, "ok"),
        lambda b, s, c, m: s.add_comment(5, 5, "ok", BAD),
        lambda b, s, c, m: setattr(m, "text", BAD),
        lambda b, s, c, m: setattr(m, "author", BAD),
        lambda b, s, c, m: b.add_sheet(BAD),
        lambda b, s, c, m: b.add_sheet("ok", BAD),
    ],
    ids=["value", "formula", "style", "hidden_value", "cell", "name", "state",
         "add_comment_text", "add_comment_author", "comment_text", "comment_author", "add_sheet", "add_sheet_state"],
)
def test_lone_surrogate_is_refused(change):
    book = tabrix.Book()
    s = book.add_sheet("S")
    c = s.cell(1, 1, "abc")
    c.formula = "=1"
    s.add_comment(1, 1, "t", "a")
    m = s.comments[0]
    before = book.to_json()
    with pytest.raises(UnicodeEncodeError):
        change(book, s, c, m)
    assert book.to_json() == before


# Large sheets are written in pieces on the worker pool and decoded straight
# into the str: the text must not depend on that, whatever the widest character.
@pytest.mark.parametrize(
    "words",
    [
        pytest.param(["plain", 'q"uote', "tab\there"], id="ascii"),
        pytest.param(["plain", "café", "naïve"], id="latin-1"),
        pytest.param(["plain", "café", "€uro", "ĉu"], id="basic-plane"),
        pytest.param(["plain", "café", "€uro", "smile 😀"], id="astral"),
    ],
)
def test_large_sheet_text(words):
    rows, cols = 7_100, 20  # more cells than one piece of the writer holds, twice over
    book = tabrix.Book()
    sheet = book.add_sheet("Big")
    expected = []
    for row in range(1, rows + 1):
        for col in range(1, cols + 1):
            word = words[(row * cols + col) % len(words)]
            sheet.cell(row, col, word)
            expected.append(
                f'{{"row":{row},"column":{col},"value":{json.dumps(word, ensure_ascii=False)},"data_type":"s"}}'
            )
    text = book.to_json()
    head = '{"sheets":[{"name":"Big","sheet_state":"visible","merge_cells":[],"cells":['
    tail = '],"row_dimensions":{"default_height":20.0},"column_dimensions":{"default_width":22.5},"comments":[]}]}'
    assert text == head + ",".join(expected) + tail
