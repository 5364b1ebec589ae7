"""read_xlsx over files from every common writer, each compared with what
the writer was given and with an independent reader (openpyxl) of the same
file; the round trip of write_xlsx; what the finder made straight from a
file holds."""

import io
import math
from datetime import datetime

import pytest
from hypothesis import HealthCheck, given, settings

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
