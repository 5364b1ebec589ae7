"""write_xlsx read back by an independent reader (openpyxl) and opened by a
real spreadsheet program (LibreOffice), with the rules for what a
spreadsheet cannot hold."""

import csv
import io
import zipfile
from datetime import datetime

import pytest
from hypothesis import HealthCheck, given, settings

import tabrix
from helpers import convert_with_libreoffice
from random_books import book_edits, random_book

openpyxl = pytest.importorskip("openpyxl")
# openpyxl reads the spreadsheet's escape of control characters (_x0001_) as
# it stands, and leaves undoing it to its caller.
from openpyxl.utils.escape import unescape  # noqa: E402

WHEN = datetime(2024, 1, 31, 13, 45, 0)
# A value of every kind, and texts that test the escaping: markup, control
# characters (kept by the spreadsheet's own escape), a literal escape
# sequence, white space at the ends, line breaks, non-ASCII.
VALUES = [
    ("text", "plain", "plain"),
    ("text", "naïve € 😀 <b>&amp;\"'", "naïve € 😀 <b>&amp;\"'"),
    ("text", "bell\x07 nul\x00 esc\x1b end", "bell\x07 nul\x00 esc\x1b end"),
    ("text", "_x0041_ stays _x0041_", "_x0041_ stays _x0041_"),
    ("text", "  spaced  ", "  spaced  "),
    ("text", "two\nlines\r\nand\ttab", "two\nlines\r\nand\ttab"),
    ("integer", 42, 42),
    ("integer", -2147483648, -2147483648),
    ("number", 2.0, 2.0),
    ("number", 0.1, 0.1),
    ("number", -1.5e-7, -1.5e-7),
    ("bool", True, True),
    ("bool", False, False),
    ("datetime", WHEN, WHEN),
    ("datetime", datetime(1900, 1, 1), datetime(1900, 1, 1)),
    ("datetime", datetime(1900, 3, 1, 6), datetime(1900, 3, 1, 6)),
    # What a spreadsheet cannot hold as a number is written as its text.
    ("datetime", datetime(1899, 12, 31, 23, 59), "1899-12-31 23:59:00"),
    ("number", float("nan"), "NaN"),
    ("number", float("-inf"), "-inf"),
]


def set_value(cell, kind, value):
    if kind == "text":
        cell.value = value
        cell.hidden_value = "kept out"  # never written: the file has no place for it
    else:
        getattr(cell, {"integer": "set_value_integer", "number": "set_value_number",
                       "bool": "set_value_bool", "datetime": "set_value_datetime"}[kind])(value)


@pytest.fixture
def full_book():
    """One sheet with everything a file can hold, and sheets in each state."""
    book = tabrix.Book()
    sheet = book.add_sheet("Data: ü/[1]")
    for row, (kind, value, _) in enumerate(VALUES, start=1):
        set_value(sheet.cell(row, 1), kind, value)
    sheet.cell(1, 3, "7")
    total = sheet.cell(2, 3, "8")
    total.formula = "=C1+1"
    label = sheet.cell(3, 3, " seven ")
    label.formula = 'IF(C1=7," seven ","other")'
    sheet.cell(4, 3, "5").style = "Total €"
    sheet.cell(5, 3).set_value_datetime(WHEN)
    sheet.cell(5, 3).style = "Total €"
    sheet.cell(6, 3).style = "Heading"  # an empty cell that keeps its style
    sheet.add_merge_cells(1, 2, 4, 5)
    sheet.add_merge_cells(8, 6, 5, 4)  # corners given the other way round
    sheet.add_comment(2, 3, "adds one\nto C1 <&>", "Ann Ö")
    sheet.add_comment(3, 3, "ctrl\x01", "Bob")
    sheet.add_comment(30, 9, "where no cell is", "Ann Ö")
    sheet.set_width_column(1, 40.5)
    sheet.set_hidden_column(2, True)
    sheet.set_height_row(2, 33.25)
    sheet.set_hidden_row(7, True)
    sheet.set_height_row(40, 12.0)  # a row with no cells
    book.add_sheet("Hidden", "hidden").cell(1, 1, "h")
    book.add_sheet("Very", "veryHidden")
    return book


def test_openpyxl_reads_back_everything(full_book, tmp_path):
    path = tmp_path / "full.xlsx"
    tabrix.write_xlsx(full_book, path)
    workbook = openpyxl.load_workbook(path)
    assert workbook.sheetnames == ["Data_ ü__1_", "Hidden", "Very"]
    assert [ws.sheet_state for ws in workbook] == ["visible", "hidden", "veryHidden"]
    ws = workbook.worksheets[0]
    for row, (_, _, expected) in enumerate(VALUES, start=1):
        got = ws.cell(row, 1).value
        got = unescape(got) if isinstance(got, str) else got
        assert (type(got), got) == (type(expected), expected), row
    assert ws.cell(2, 3).value == "=C1+1"
    assert ws.cell(3, 3).value == '=IF(C1=7," seven ","other")'
    assert [ws.cell(r, 3).style for r in (4, 5, 6, 7)] == ["Total €", "Total €", "Heading", "Normal"]
    assert ws.cell(5, 3).value == WHEN and ws.cell(6, 3).value is None
    assert sorted(str(r) for r in ws.merged_cells.ranges) == ["D1:E2", "D6:E8"]
    comments = {c.coordinate: (unescape(c.comment.text), c.comment.author)
                for row in ws.iter_rows() for c in row if c.comment}
    assert comments == {"C2": ("adds one\nto C1 <&>", "Ann Ö"), "C3": ("ctrl\x01", "Bob"),
                        "I30": ("where no cell is", "Ann Ö")}
    assert ws.column_dimensions["A"].width == 40.5 and not ws.column_dimensions["A"].hidden
    assert ws.column_dimensions["B"].hidden
    assert ws.row_dimensions[2].height == 33.25 and ws.row_dimensions[7].hidden
    assert ws.row_dimensions[40].height == 12.0
    cached = openpyxl.load_workbook(path, data_only=True).worksheets[0]
    assert (cached.cell(2, 3).value, cached.cell(3, 3).value) == (8, " seven ")


# The last day a spreadsheet's calendar holds, as written and as openpyxl
# and LibreOffice (showing the cell as formatted) read it back.
LAST_DAY = [
    (datetime(9999, 12, 31), datetime(9999, 12, 31), "9999-12-31 00:00:00"),
    (datetime(9999, 12, 31, 23, 59, 58, 250000), datetime(9999, 12, 31, 23, 59, 58, 250000), "9999-12-31 23:59:58"),
    # The last second is written as its start: its fraction would show,
    # rounded, as a day past the calendar's end.
    (datetime(9999, 12, 31, 23, 59, 59, 999999), datetime(9999, 12, 31, 23, 59, 59), "9999-12-31 23:59:59"),
    (datetime(9999, 12, 31, 23, 59, 59, 999000), datetime(9999, 12, 31, 23, 59, 59), "9999-12-31 23:59:59"),
    (datetime(9999, 12, 31, 23, 59, 59, 500000), datetime(9999, 12, 31, 23, 59, 59), "9999-12-31 23:59:59"),
]


def test_the_last_second_of_the_calendar_stays_in_it(tmp_path):
    book = tabrix.Book()
    sheet = book.add_sheet("Last")
    for row, (when, _, _) in enumerate(LAST_DAY, start=1):
        sheet.cell(row, 1).set_value_datetime(when)
    path = tmp_path / "last.xlsx"
    tabrix.write_xlsx(book, path)
    ws = openpyxl.load_workbook(path).active
    assert [ws.cell(row, 1).value for row in range(1, len(LAST_DAY) + 1)] == [read for _, read, _ in LAST_DAY]
    shown = convert_with_libreoffice(path, "csv:Text - txt - csv (StarCalc):44,34,76,1,,1033,false,true,true")
    assert shown.read_text().splitlines() == [text for _, _, text in LAST_DAY]


def test_bytes_are_the_same_for_a_path_and_a_file_object(full_book, tmp_path):
    path = tmp_path / "a.xlsx"
    tabrix.write_xlsx(full_book, str(path))
    out = io.BytesIO()
    tabrix.write_xlsx(full_book, out)
    assert out.getvalue() == path.read_bytes()


def test_a_service_writes_as_its_book():
    service, book = tabrix.Service(None), tabrix.Book()
    files = []
    for add_sheet, owner in ((service._add_sheet, service), (book.add_sheet, book)):
        add_sheet("s", "hidden").cell(2, 3, "x").style = "y"
        files.append(io.BytesIO())
        tabrix.write_xlsx(owner, files[-1])
    assert files[0].getvalue() == files[1].getvalue()


@pytest.mark.parametrize(("names", "expected"), [
    (["Plain", "plain", "PLAIN"], ["Plain", "plain (2)", "PLAIN (3)"]),
    (["a[b]c:d*e?f/g\\h"], ["a_b_c_d_e_f_g_h"]),
    (["'quoted'", "it's"], ["_quoted_", "it's"]),
    (["", "x", ""], ["Sheet1", "x", "Sheet3"]),
    (["history", "History (2)"], ["history (2)", "History (2) (2)"]),
    (["x" * 40, "x" * 40], ["x" * 31, "x" * 27 + " (2)"]),
    (["é" * 40, "😀" * 20], ["é" * 31, "😀" * 15]),  # counted in UTF-16 units
    (["Ärger", "ärger", "Σ", "σ"], ["Ärger", "ärger (2)", "Σ", "σ (2)"]),
    (["tab\there\x01"], ["tab_here_"]),
])
def test_sheet_names_are_made_valid(tmp_path, names, expected):
    book = tabrix.Book()
    for name in names:
        book.add_sheet(name)
    path = tmp_path / "names.xlsx"
    tabrix.write_xlsx(book, path)
    assert openpyxl.load_workbook(path).sheetnames == expected


def test_a_book_shows_a_sheet_whatever_its_states(tmp_path):
    book = tabrix.Book()
    book.add_sheet("one", "hidden")
    book.add_sheet("two", "veryHidden")
    tabrix.write_xlsx(book, tmp_path / "hidden.xlsx")
    states = [ws.sheet_state for ws in openpyxl.load_workbook(tmp_path / "hidden.xlsx")]
    assert states == ["visible", "veryHidden"]
    tabrix.write_xlsx(tabrix.Book(), tmp_path / "empty.xlsx")
    assert openpyxl.load_workbook(tmp_path / "empty.xlsx").sheetnames == ["Sheet1"]


@pytest.mark.parametrize(("edit", "message"), [
    (lambda s: s.cell(0, 1, "x"), "row 0, column 1 lies outside"),
    (lambda s: s.cell(1048577, 1, "x"), "outside a spreadsheet's grid"),
    (lambda s: s.cell(1, 16385, "x"), "outside a spreadsheet's grid"),
    (lambda s: s.add_comment(1, 0, "c", "a"), "comment at row 1, column 0"),
    (lambda s: s.add_merge_cells(0, 1, 1, 2), "merged range"),
    (lambda s: (s.add_merge_cells(1, 2, 1, 2), s.add_merge_cells(2, 3, 2, 3)), "A1:B2 and B2:C3 overlap"),
])
def test_what_no_spreadsheet_holds_is_refused_before_a_byte(tmp_path, edit, message):
    book = tabrix.Book()
    edit(book.add_sheet("s"))
    path = tmp_path / "refused.xlsx"
    with pytest.raises(ValueError, match=message):
        tabrix.write_xlsx(book, path)
    out = io.BytesIO()
    with pytest.raises(ValueError):
        tabrix.write_xlsx(book, out)
    assert out.getvalue() == b"" and list(tmp_path.iterdir()) == []


def test_rows_split_between_pieces_join_up(tmp_path):
    """Enough cells for several pieces, with rows that cross their seams and
    row entries without cells between them."""
    book = tabrix.Book()
    sheet = book.add_sheet("big")
    for row in range(1, 31):
        for col in range(1, 2001, 1 + row % 3):
            sheet.cell(row * 2, col).set_value_integer(row * 10000 + col)
        sheet.set_height_row(row * 2 + 1, 15.0 + row)
    path = tmp_path / "big.xlsx"
    tabrix.write_xlsx(book, path)
    ws = openpyxl.load_workbook(path, read_only=False).worksheets[0]
    got = {(c.row, c.column): c.value for row in ws.iter_rows() for c in row if c.value is not None}
    assert got == {(c.row, c.column): int(c.value) for c in sheet.cells}
    assert [ws.row_dimensions[r * 2 + 1].height for r in (1, 15, 30)] == [16.0, 30.0, 45.0]


def test_more_parts_than_a_plain_zip_counts(tmp_path):
    """Over 65535 parts: the archive ends with its ZIP64 records."""
    book = tabrix.Book()
    for _ in range(16_400):
        book.add_sheet("s").add_comment(1, 1, "c", "a")
    out = io.BytesIO()
    tabrix.write_xlsx(book, out)
    archive = zipfile.ZipFile(out)
    assert len(archive.namelist()) == 5 + 4 * 16_400 and archive.testzip() is None
    assert b"PK\x06\x06" in out.getvalue()[-120:]
    assert b'<sheet name="s (16400)" sheetId="16400"' in archive.read("xl/workbook.xml")


def written_coordinates(sheet):
    """The cells a file holds: those with a value, a formula or a style."""
    def written(c):
        formula = (c.formula or "").removeprefix("=")
        return not c.is_value_empty or formula or (c.style or "normal").lower() != "normal"
    return {(c.row, c.column) for c in sheet.cells if written(c)}


def merged_area(book):
    return sum((abs(r1 - r0) + 1) * (abs(c1 - c0) + 1) for s in book.sheets for r0, r1, c0, c1 in s.merge_cells)


@settings(max_examples=40, deadline=None, suppress_health_check=[HealthCheck.function_scoped_fixture])
@given(book_edits)
def test_random_books_are_refused_or_read_back(tmp_path, edits):
    book = random_book(edits)
    out = io.BytesIO()
    try:
        tabrix.write_xlsx(book, out)
    except ValueError as error:
        assert "grid" in str(error) or "overlap" in str(error)
        return
    if merged_area(book) > 10_000:
        return  # openpyxl makes an object for every cell of a merged range
    workbook = openpyxl.load_workbook(out)
    names = workbook.sheetnames
    assert len(names) == max(len(book.sheets), 1)
    assert len({n.lower() for n in names}) == len(names)
    assert all(0 < len(n.encode("utf-16-le")) // 2 <= 31 and not set(n) & set("[]:*?/\\") for n in names)
    for sheet, ws in zip(book.sheets, workbook.worksheets):
        # The reader makes cells of its own for comments and merged ranges.
        def own(coordinates):
            return {(r, c) for r, c in coordinates
                    if tabrix.get_letter_coordinate(r, c) not in ws.merged_cells and not ws.cell(r, c).comment}
        assert own(set(ws._cells)) == own(written_coordinates(sheet))


def test_libreoffice_converts_it_with_the_same_values(tmp_path):
    book = tabrix.Book()
    sheet = book.add_sheet("Report")
    rows = [["name", "count", "share", "when", "ok"],
            ["naïve €", "3", "0.25", "2024-01-31 13:45:00", "true"],
            ["a, \"quoted\" text", "-7", "1.5", "1999-12-31 23:59:59", "false"]]
    for r, row in enumerate(rows, start=1):
        for c, text in enumerate(row, start=1):
            sheet.cell(r, c, text)
    sheet.cell(4, 2, "-4").formula = "=SUM(B2:B3)"
    sheet.cell(6, 1, "ctl\x01 _x0041_")
    sheet.add_merge_cells(5, 5, 1, 2)
    sheet.add_comment(1, 1, "a note", "Ann")
    path = tmp_path / "report.xlsx"
    tabrix.write_xlsx(book, path)
    converted = convert_with_libreoffice(path, "csv:Text - txt - csv (StarCalc):44,34,76")
    with open(converted, newline="", encoding="utf-8") as converted:
        got = list(csv.reader(converted))
    expected = [row[:] for row in rows]
    expected[1][4], expected[2][4] = "TRUE", "FALSE"
    assert got[:3] == expected
    assert got[3][1] == "-4"  # recalculated or cached, the same
    assert got[5][0] == "ctl\x01 _x0041_"
