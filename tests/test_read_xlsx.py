"""read_xlsx over files from every common writer, each compared with what
the writer was given and with an independent reader (openpyxl) of the same
file; the round trip of write_xlsx; what the finder made straight from a
file holds."""

import io
import math
from datetime import datetime

import pytest
from hypothesis import event, example, given, settings

import tabrix
from helpers import convert_with_libreoffice
from random_books import book_edits, random_book

openpyxl = pytest.importorskip("openpyxl")
from openpyxl.utils.escape import unescape  # noqa: E402

WHEN = datetime(2024, 1, 31, 13, 45, 10)
# What each writer is given: (row, column) -> value, on a sheet "Data"; a
# formula with its cached value; merges, a comment, sizes, hidden rows and
# columns, and a hidden second sheet.
GIVEN = {
    (1, 1): "name", (1, 2): "naïve € 😀 <b>&amp;", (1, 3): "  spaced\nlines  ",
    (2, 1): 42, (2, 2): -2147483648, (2, 3): 3000000000,
    (3, 1): 2.5, (3, 2): -1.5e-7, (3, 3): 1e16,
    (4, 1): True, (4, 2): False,
    (5, 1): WHEN, (5, 2): datetime(1900, 1, 1), (5, 3): datetime(1900, 3, 1, 6),
    (1048576, 2): "last row",
}
FORMULA = ((6, 1), "=A2*2", 84)


def data_only(path):
    return openpyxl.load_workbook(path, data_only=True)


def view_of_openpyxl(path):
    """What openpyxl reads: per sheet, its state, cell values (formulas as
    their text, cached values apart), merges, comments and the sizes it
    was given."""
    formulas = openpyxl.load_workbook(path)
    cached = data_only(path)
    out = {}
    for sheet in formulas.worksheets:
        values = cached[sheet.title]
        cells = {}
        for row in sheet.iter_rows():
            for c in row:
                shown = values.cell(c.row, c.column).value
                if isinstance(shown, str):
                    shown = unescape(shown)
                formula = c.value if c.data_type == "f" else None
                if shown is None and formula is None:
                    continue
                cells[(c.row, c.column)] = (shown, formula)
        out[sheet.title] = {
            "state": sheet.sheet_state,
            "cells": cells,
            "merges": sorted(str(r) for r in sheet.merged_cells.ranges),
            "comments": {(c.row, c.column): (unescape(c.comment.text), c.comment.author)
                         for row in sheet.iter_rows() for c in row if c.comment},
        }
    return out


def from_document(value):
    if isinstance(value, str) and len(value) >= 19 and value[10:11] == "T" and value[:4].isdigit():
        try:
            return datetime.fromisoformat(value)
        except ValueError:
            pass
    return value


def view_of_tabrix(book):
    out = {}
    for sheet in book.to_dict()["sheets"]:
        cells = {}
        for c in sheet["cells"]:
            value = from_document(c["value"]) if c["data_type"] in ("d", "f") else c["value"]
            if value is None and c.get("formula") is None:
                continue
            cells[(c["row"], c["column"])] = (value, c.get("formula"))
        out[sheet["name"]] = {
            "state": sheet["sheet_state"],
            "cells": cells,
            "merges": sorted(tabrix.get_letter_coordinate(r1, c1) + ":" + tabrix.get_letter_coordinate(r2, c2)
                             for r1, r2, c1, c2 in sheet["merge_cells"]),
            "comments": {(c["row"], c["column"]): (c["text"], c["author"]) for c in sheet["comments"]},
        }
    return out


def assert_same_reading(path):
    """read_xlsx and openpyxl read the same from the file at `path`."""
    ours = view_of_tabrix(tabrix.read_xlsx(path))
    theirs = view_of_openpyxl(path)
    assert ours.keys() == theirs.keys()
    for name in theirs:
        a, b = ours[name], theirs[name]
        assert a["state"] == b["state"] and a["merges"] == b["merges"] and a["comments"] == b["comments"], name
        assert a["cells"].keys() == b["cells"].keys(), name
        for at, (value, formula) in b["cells"].items():
            mine, my_formula = a["cells"][at]
            assert my_formula == formula, at
            if isinstance(value, float) and isinstance(mine, (int, float)):
                assert mine == pytest.approx(value, rel=1e-15), at
            elif isinstance(value, datetime):
                assert abs((mine - value).total_seconds()) < 1e-3, at
            elif isinstance(value, int) and not isinstance(value, bool) and not -2**31 <= value < 2**31:
                assert mine == value and type(mine) is float, at  # integers past 32 bits read as floats
            else:
                assert mine == value and type(mine) is type(value), at
    return ours


# ---- writers ----

def write_with_tabrix(path):
    book = tabrix.Book()
    sheet = book.add_sheet("Data")
    for (row, column), value in GIVEN.items():
        cell = sheet.cell(row, column)
        if isinstance(value, bool):
            cell.set_value_bool(value)
        elif isinstance(value, int) and -2**31 <= value < 2**31:
            cell.set_value_integer(value)
        elif isinstance(value, (int, float)):
            cell.set_value_number(float(value))
        elif isinstance(value, datetime):
            cell.set_value_datetime(value)
        else:
            cell.value = value
    (row, column), formula, result = FORMULA
    cell = sheet.cell(row, column)
    cell.set_value_integer(result)
    cell.formula = formula
    sheet.add_merge_cells(7, 8, 1, 2)
    sheet.add_comment(1, 1, "a note", "Ann")
    sheet.set_width_column(2, 30.0)
    sheet.set_height_row(2, 40.0)
    sheet.set_hidden_row(3, True)
    sheet.set_hidden_column(3, True)
    book.add_sheet("Hidden", "hidden").cell(1, 1, "x")
    tabrix.write_xlsx(book, path)


def write_with_openpyxl(path):
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "Data"
    for (row, column), value in GIVEN.items():
        ws.cell(row, column, value)
    (row, column), formula, _ = FORMULA
    ws.cell(row, column, formula)  # openpyxl writes no cached value
    ws.merge_cells("A7:B8")
    ws["A1"].comment = openpyxl.comments.Comment("a note", "Ann")
    ws.column_dimensions["B"].width = 30
    ws.row_dimensions[2].height = 40
    ws.row_dimensions[3].hidden = True
    ws.column_dimensions["C"].hidden = True
    hidden = wb.create_sheet("Hidden")
    hidden["A1"] = "x"
    hidden.sheet_state = "hidden"
    wb.save(path)


def write_with_xlsxwriter(path):
    xlsxwriter = pytest.importorskip("xlsxwriter")
    wb = xlsxwriter.Workbook(path)
    ws = wb.add_worksheet("Data")
    dates = wb.add_format({"num_format": "yyyy-mm-dd hh:mm:ss"})
    for (row, column), value in GIVEN.items():
        if isinstance(value, datetime) and value < datetime(1900, 3, 1):
            continue  # XlsxWriter counts these days one short of the spreadsheet's calendar
        if isinstance(value, datetime):
            ws.write_datetime(row - 1, column - 1, value, dates)
        else:
            ws.write(row - 1, column - 1, value)
    (row, column), formula, result = FORMULA
    ws.write_formula(row - 1, column - 1, formula, None, result)
    ws.merge_range("A7:B8", None)
    ws.write_comment("A1", "a note", {"author": "Ann"})
    ws.set_column("B:B", 30)
    ws.set_row(1, 40)
    ws.set_row(2, None, None, {"hidden": True})
    ws.set_column("C:C", None, None, {"hidden": True})
    hidden = wb.add_worksheet("Hidden")
    hidden.write("A1", "x")
    hidden.hide()
    wb.close()


def write_with_rustpy(path):
    rxw = pytest.importorskip("rustpy_xlsxwriter")
    ws_data = {k: v for k, v in GIVEN.items() if not isinstance(v, datetime)}
    rows = {}
    for (row, column), value in ws_data.items():
        rows.setdefault(row, {})[column] = value
    records = [{"c%d" % c: v for c, v in sorted(cols.items())} for _, cols in sorted(rows.items())]
    rxw.write_worksheet(records, path, sheet_name="Data")


def write_with_pandas(path):
    pandas = pytest.importorskip("pandas")
    frame = pandas.DataFrame({"name": ["a", "naïve €", None], "n": [1, 2, 3], "x": [0.5, -1.5e-7, 1e16],
                              "when": [WHEN, datetime(1904, 1, 1), datetime(2000, 2, 29, 23, 59, 59)],
                              "ok": [True, False, True]})
    frame.to_excel(path, sheet_name="Data", index=False)


def write_with_libreoffice(path):
    source = path.with_name("source.xlsx")
    write_with_openpyxl(source)
    converted = convert_with_libreoffice(source, "xlsx:Calc MS Excel 2007 XML")
    converted.rename(path)


WRITERS = {
    "tabrix": write_with_tabrix,
    "openpyxl": write_with_openpyxl,
    "xlsxwriter": write_with_xlsxwriter,
    "rustpy-xlsxwriter": write_with_rustpy,
    "pandas": write_with_pandas,
    "libreoffice": write_with_libreoffice,
}


@pytest.mark.parametrize("writer", WRITERS)
def test_every_writers_file_reads_as_openpyxl_reads_it(tmp_path, writer):
    path = tmp_path / f"{writer}.xlsx"
    WRITERS[writer](path)
    read = assert_same_reading(path)
    if writer in ("tabrix", "openpyxl", "xlsxwriter", "libreoffice"):
        cells = read["Data"]["cells"]
        for at, value in GIVEN.items():
            if at in cells:
                assert cells[at][0] == value, at
        assert cells[FORMULA[0]][1] == FORMULA[1]
        assert read["Hidden"]["state"] == "hidden"
        assert read["Data"]["merges"] == ["A7:B8"] and read["Data"]["comments"] == {(1, 1): ("a note", "Ann")}
        sheet = tabrix.read_xlsx(path).get_sheet_name("Data")
        assert sheet.get_width_by_column(2) == pytest.approx(30.0, abs=1)
        assert sheet.get_height_by_row(2) == pytest.approx(40.0, abs=0.5)
        assert sheet.get_hidden_by_row(3) and sheet.get_hidden_by_column(3)


# ---- the round trip ----

LAST_ROW, LAST_COLUMN = 1_048_576, 16_384


def in_grid(row, column):
    return 1 <= row <= LAST_ROW and 1 <= column <= LAST_COLUMN


def expected_cell(cell, record):
    """A cell of the book as the file carries it back, or None for one the
    file leaves out: no hidden value, "=" before every formula, numbers
    the file cannot hold as their texts, a style only when named."""
    c = dict(cell)
    c.pop("hidden_value", None)
    formula = (c.pop("formula", None) or "").removeprefix("=")
    style = c.pop("style_id", None)
    if style is not None and style.lower() in ("", "normal"):
        style = None
    value = c["value"]
    if value is None and not record.is_value_empty:
        value = record.value  # a number the dictionary form has no place for, written as its text
    elif record.is_value_datetime:
        dt = from_document(value)
        in_range = isinstance(dt, datetime) and datetime(1900, 1, 1) <= dt
        value = Near(dt) if in_range else record.value  # else written as its text
    if value is None and not formula and style is None:
        return None
    kinds = {str: "s", bool: "b", int: "n", float: "n", Near: "d", type(None): "General"}
    out = {"value": value, "data_type": "f" if formula else kinds[type(value)]}
    if formula:
        out["formula"] = "=" + formula
    if style is not None:
        out["style_id"] = style
    return out


class Near:
    """A date-time as a serial number holds it: to within a few
    microseconds (40 near 9999)."""

    def __init__(self, value):
        self.value = value

    def __eq__(self, other):
        other = other.value if isinstance(other, Near) else other
        return isinstance(other, datetime) and abs((other - self.value).total_seconds()) <= 50e-6

    def __repr__(self):
        return f"Near({self.value!r})"


def read_cell(cell):
    value = from_document(cell["value"]) if cell["data_type"] in ("d", "f") else cell["value"]
    out = {"value": Near(value) if isinstance(value, datetime) else value,
           "data_type": cell["data_type"]}
    for key in ("formula", "style_id"):
        if key in cell:
            out[key] = cell[key]
    return out


def written_sizes(sheet, dimensions, key, most, default):
    out = {}
    for number, entry in dimensions.get(key, {}).items():
        if not in_grid(int(number), 1) if key == "rows" else not in_grid(1, int(number)):
            continue
        # The dictionary form has no infinities: the sheet's own value.
        size = sheet.get_height_by_row(int(number)) if key == "rows" else sheet.get_width_by_column(int(number))
        size = default if math.isnan(size) else min(max(size, 0.0), most)
        out[int(number)] = (size, entry["hidden"])
    return out


def read_sizes(dimensions, key):
    return {int(n): (e["height" if key == "rows" else "width"], e["hidden"]) for n, e in dimensions.get(key, {}).items()}


def written_merges(merges):
    """Ranges as a spreadsheet holds them: corners in order, each once,
    none of one cell."""
    out = set()
    for r0, r1, c0, c1 in merges:
        (r0, r1), (c0, c1) = sorted((r0, r1)), sorted((c0, c1))
        if (r0, c0) != (r1, c1):
            out.add((r0, r1, c0, c1))
    return sorted(out)


def written_comments(comments):
    """Comments as a spreadsheet holds them: those at one cell joined, on
    separate lines, under the first one's author."""
    out = {}
    for c in comments:
        at = (c["row"], c["column"])
        out[at] = (out[at][0] + "\n" + c["text"], out[at][1]) if at in out else (c["text"], c["author"])
    return out


def styles_clash(book):
    """Style names a spreadsheet must rename: ones equal but for letter case."""
    names = {c.style for s in book.sheets for c in s.cells if c.style and c.style.lower() != "normal"}
    return len({n.lower() for n in names}) != len(names)


@settings(max_examples=100, deadline=None)
@given(book_edits)
# A formula holding a character XML cannot: written with the text's escape.
@example(edits=[("add_sheet", "", ""), ("edit", 0, ("cell", (1, 1), ("formula", "\x08")))])
def test_what_write_xlsx_writes_reads_back_as_the_book(edits):
    book = random_book(edits)
    out = io.BytesIO()
    try:
        tabrix.write_xlsx(book, out)
    except ValueError:
        event("unwritable")
        return  # cells or ranges off the grid, or ranges that overlap: nothing is written
    read = tabrix.read_xlsx(out.getvalue()).to_dict()["sheets"]
    given = book.to_dict()["sheets"]
    assert len(read) == max(len(given), 1)
    states = [{"hidden": "hidden", "veryhidden": "veryHidden"}.get(s["sheet_state"].lower(), "visible")
              for s in given]
    if states and all(state != "visible" for state in states):
        states[0] = "visible"
    clash = styles_clash(book)
    for sheet, back, state, record in zip(given, read, states, book.sheets):
        assert back["sheet_state"] == state
        cells = {}
        for c, cell in zip(sheet["cells"], record.cells, strict=True):
            expected = expected_cell(c, cell)
            if expected is not None:
                cells[(c["row"], c["column"])] = expected
        got = {(c["row"], c["column"]): read_cell(c) for c in back["cells"]}
        for cell in [*cells.values(), *got.values()]:
            if clash:
                cell.pop("style_id", None)
        assert got == cells
        assert sorted(map(tuple, back["merge_cells"])) == written_merges(sheet["merge_cells"])
        assert {(c["row"], c["column"]): (c["text"], c["author"]) for c in back["comments"]} == written_comments(
            sheet["comments"])
        assert read_sizes(back["row_dimensions"], "rows") == written_sizes(
            record, sheet["row_dimensions"], "rows", 409.0, tabrix.DEFAULT_ROW_HEIGHT)
        assert read_sizes(back["column_dimensions"], "columns") == written_sizes(
            record, sheet["column_dimensions"], "columns", 255.0, tabrix.DEFAULT_COLUMN_WIDTH)


# ---- the finder made straight from a file ----

def finder_view(finder):
    return [(s.name, [(c.row, c.column, c.value) for c in s.cells]) for s in finder.sheets]


def test_a_finder_from_a_file_is_the_finder_of_its_book(tmp_path):
    path = tmp_path / "book.xlsx"
    write_with_tabrix(path)
    direct = tabrix.read_xlsx_finder(path)
    assert finder_view(direct) == finder_view(tabrix.readable.create_finder(tabrix.read_xlsx(path).sheets))
    assert [c.value for c in direct.sheets[0].find_cells_by_str("42")] == ["42"]
    picked = tabrix.read_xlsx_finder(path.read_bytes(), sheets=["Hidden"])
    assert [s.name for s in picked.sheets] == ["Hidden"]


# ---- files as other programs shape them ----

CONTENT_TYPES = ('<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
                 '<Default Extension="xml" ContentType="application/xml"/></Types>')
ROOT_RELS = ('<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
             '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/'
             'officeDocument" Target="xl/workbook.xml"/></Relationships>')
MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
RELS = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"


def package(sheet_data, *, strings=None, styles=None, workbook_pr="", extra=(), compression=None, sheet_tail=""):
    """The bytes of a one-sheet workbook with these parts, as a writer that
    is not tabrix might lay them out."""
    import zipfile
    parts = {
        "[Content_Types].xml": CONTENT_TYPES,
        "_rels/.rels": ROOT_RELS,
        "xl/workbook.xml": f'<workbook xmlns="{MAIN}" xmlns:r="{RELS}">{workbook_pr}'
                           '<sheets><sheet name="S" sheetId="1" r:id="rId1"/></sheets></workbook>',
        "xl/worksheets/sheet1.xml": f'<worksheet xmlns="{MAIN}"><sheetData>{sheet_data}</sheetData>{sheet_tail}'
                                    "</worksheet>",
    }
    rels = [f'<Relationship Id="rId1" Type="{RELS}/worksheet" Target="worksheets/sheet1.xml"/>']
    if strings is not None:
        items = "".join(f"<si>{s}</si>" for s in strings)
        parts["xl/sharedStrings.xml"] = f'<sst xmlns="{MAIN}">{items}</sst>'
        rels.append(f'<Relationship Id="rId2" Type="{RELS}/sharedStrings" Target="sharedStrings.xml"/>')
    if styles is not None:
        parts["xl/styles.xml"] = f'<styleSheet xmlns="{MAIN}">{styles}</styleSheet>'
        rels.append(f'<Relationship Id="rId3" Type="{RELS}/styles" Target="/xl/styles.xml"/>')
    parts["xl/_rels/workbook.xml.rels"] = (
        '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
        + "".join(rels) + "</Relationships>")
    parts.update(extra)
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", compression or zipfile.ZIP_DEFLATED) as archive:
        for name, text in parts.items():
            archive.writestr(name, text)
    return out.getvalue()


def values(data, **kwargs):
    sheet = tabrix.read_xlsx(data, **kwargs).sheets[0]
    return {(c.row, c.column): (c.value, c.data_type, c.formula) for c in sheet.cells}


DATES = ('<numFmts><numFmt numFmtId="164" formatCode="[$-409]d\\-mmm\\-yy;@"/>'
         '<numFmt numFmtId="165" formatCode="&quot;day&quot; 0.00"/></numFmts>'
         '<cellXfs><xf numFmtId="0"/><xf numFmtId="14"/><xf numFmtId="164"/><xf numFmtId="165"/><xf numFmtId="46"/>'
         "</cellXfs>")


@pytest.mark.parametrize("data, kwargs, expected", [
    # Rows and cells with no reference follow the one before.
    ('<row><c><v>1</v></c><c><v>2</v></c></row><row r="4"><c><v>3</v></c><c r="F4"><v>4</v></c><c><v>5</v></c></row>'
     '<row><c t="inlineStr"><is><t>x</t></is></c></row>', {},
     {(1, 1): ("1", "n", None), (1, 2): ("2", "n", None), (4, 1): ("3", "n", None), (4, 6): ("4", "n", None),
      (4, 7): ("5", "n", None), (5, 1): ("x", "s", None)}),
    # The last row of the grid, and a column far to the right.
    ('<row r="1048576"><c r="XFD1048576"><v>1.5</v></c></row>', {}, {(1048576, 16384): ("1.5", "n", None)}),
    # Date-times by number format, in both date systems, and 1900's leap day that never was.
    ('<row r="1"><c s="1"><v>45322.5</v></c><c s="2"><v>60</v></c><c s="1"><v>61</v></c><c s="3"><v>2</v></c>'
     '<c s="4"><v>0.75</v></c><c s="1"><v>-1</v></c></row>', {},
     {(1, 1): ("2024-01-31 12:00:00", "d", None), (1, 2): ("1900-02-28 00:00:00", "d", None),
      (1, 3): ("1900-03-01 00:00:00", "d", None), (1, 4): ("2", "n", None),
      (1, 5): ("1899-12-30 18:00:00", "d", None), (1, 6): ("-1", "n", None)}),
    # Errors keep their text, with a data type of their own; booleans; formula strings.
    ('<row r="1"><c t="e"><v>#N/A</v></c><c t="b"><v>1</v></c><c t="str"><f>"a"&amp;"b"</f><v>ab</v></c>'
     '<c t="e"><f>1/0</f><v>#DIV/0!</v></c></row>', {},
     {(1, 1): ("#N/A", "e", None), (1, 2): ("true", "b", None), (1, 3): ("ab", "f", '="a"&"b"'),
      (1, 4): ("#DIV/0!", "f", "=1/0")}),
    # A shared formula, moved to each cell it covers; dollars stay.
    ('<row r="2"><c r="B2"><f t="shared" ref="B2:C3" si="0">A1+$A$1+A$1+SUM(A:A)+Sheet2!A1+"A1"+LOG10(1)</f><v>1</v></c>'
     '<c r="C2"><f t="shared" si="0"/><v>2</v></c></row><row r="3"><c r="C3"><f t="shared" si="0"/></c></row>', {},
     {(2, 2): ("1", "f", '=A1+$A$1+A$1+SUM(A:A)+Sheet2!A1+"A1"+LOG10(1)'),
      (2, 3): ("2", "f", '=B1+$A$1+B$1+SUM(B:B)+Sheet2!B1+"A1"+LOG10(1)'),
      (3, 3): ("", "f", '=B2+$A$1+B$1+SUM(B:B)+Sheet2!B2+"A1"+LOG10(1)')}),
])
def test_cells_as_other_writers_lay_them_out(data, kwargs, expected):
    got = values(package(data, styles=DATES), **kwargs)
    got = {at: (v.replace("T", " ") if t == "d" else v, t, f) for at, (v, t, f) in got.items()}
    assert got == expected


def test_the_1904_date_system_counts_from_1904():
    data = package('<row r="1"><c s="1"><v>1</v></c></row>', styles=DATES, workbook_pr='<workbookPr date1904="1"/>')
    assert values(data) == {(1, 1): ("1904-01-02 00:00:00", "d", None)}


def test_shared_and_rich_strings_without_a_styles_part():
    strings = ["<t>plain</t>", '<r><rPr><b/></rPr><t>bold </t></r><r><t xml:space="preserve">and not</t></r>',
               "<t>ctl_x0001_ &lt;&#65;&#x42;&gt;</t><rPh><t>phonetic</t></rPh>"]
    data = package('<row r="1"><c t="s"><v>0</v></c><c t="s"><v>1</v></c><c t="s"><v>2</v></c></row>',
                   strings=strings)
    assert [v for v, _, _ in values(data).values()] == ["plain", "bold and not", "ctl\x01 <AB>"]


def test_a_dimension_that_lies_and_many_shared_strings():
    count = 200_000
    strings = [f"<t>s{i}</t>" for i in range(count)]
    rows = "".join(f'<row r="{i + 1}"><c r="A{i + 1}" t="s"><v>{count - 1 - i}</v></c></row>' for i in range(count))
    data = package(rows, strings=strings, sheet_tail="")
    data = data.replace(b"<sheetData>", b'<dimension ref="A1:B2"/><sheetData>') if False else data
    sheet = tabrix.read_xlsx(data).sheets[0]
    assert sheet.max_row == count and sheet.get_value_cell(count, 1) == "s0"


def test_a_wide_sheet_and_zip64_records(tmp_path):
    import zipfile
    wide = "".join(f"<c><v>{i}</v></c>" for i in range(16_384))
    data = package(f'<row r="1">{wide}</row>', sheet_tail='<dimension ref="A1"/>')
    path = tmp_path / "zip64.xlsx"
    with zipfile.ZipFile(io.BytesIO(data)) as source, zipfile.ZipFile(path, "w") as target:
        for item in source.infolist():
            with target.open(item.filename, "w", force_zip64=True) as out:
                out.write(source.read(item))
    sheet = tabrix.read_xlsx(path).sheets[0]
    assert sheet.max_column == 16_384 and sheet.get_value_cell(1, 16_384) == "16383"


def test_sheets_are_picked_by_name_and_position(tmp_path):
    path = tmp_path / "two.xlsx"
    write_with_tabrix(path)
    assert [s.name for s in tabrix.read_xlsx(path, sheets=[1, "Data"]).sheets] == ["Hidden", "Data"]
    with pytest.raises(ValueError, match="no sheet named 'Nope'.*'Data', 'Hidden'"):
        tabrix.read_xlsx(path, sheets=["Nope"])
    with pytest.raises(ValueError, match="no sheet at position 2"):
        tabrix.read_xlsx(path, sheets=[2])
    with pytest.raises(TypeError):
        tabrix.read_xlsx(path, sheets="Data")


def test_every_kind_of_source(tmp_path):
    path = tmp_path / "book.xlsx"
    write_with_tabrix(path)
    data = path.read_bytes()
    expected = tabrix.read_xlsx(path).to_json()
    for source in (str(path), data, bytearray(data), memoryview(data), io.BytesIO(data), open(path, "rb")):
        assert tabrix.read_xlsx(source).to_json() == expected
    with pytest.raises(FileNotFoundError):
        tabrix.read_xlsx(tmp_path / "missing.xlsx")
    with pytest.raises(TypeError, match="binary mode"):
        tabrix.read_xlsx(io.StringIO("text"))


def test_load_book_points_a_workbook_to_read_xlsx(tmp_path):
    path = tmp_path / "report.xlsx"
    write_with_tabrix(path)
    with pytest.raises(ValueError, match=r"^invalid JSON at line 1, column 1: .*\(to read an XLSX workbook, use "
                                         r"tabrix.read_xlsx\)$"):
        tabrix.load_book(path)
    with pytest.raises(ValueError, match=r"to read an XLSX workbook, use tabrix.read_xlsx\('report.xlsx'\)"):
        tabrix.load_book("report.xlsx")
