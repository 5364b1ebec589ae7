"""load_book reads a whole document back into a writable book, and refuses
anything else with a ValueError that says where."""

import datetime
import io
import json
import math
import os
import pathlib
import re
import signal
import subprocess
import sys
import time

import pytest
from hypothesis import HealthCheck, given, settings, strategies as st

import tabrix

from random_books import apply, book_edits, random_book

SOURCES = {
    "str": lambda text: text,
    "bytes": lambda text: text.encode(),
    "memoryview": lambda text: memoryview(bytearray(text.encode())),
    "dict": json.loads,
    "binary file": lambda text: io.BytesIO(text.encode()),
}


@settings(max_examples=200, deadline=None)
@given(book_edits, st.sampled_from(sorted(SOURCES)))
def test_a_document_reads_back_into_the_same_document(edits, source):
    # Non-finite numbers are written null and come back as empty values
    # (cells) or NaN (sizes), which are written null again.
    text = random_book(edits).to_json()
    assert tabrix.load_book(SOURCES[source](text)).to_json() == text


KINDS = ["is_value_bool", "is_value_numeric", "is_value_integer", "is_value_datetime", "is_value_empty"]


def as_kept(cell):
    """A cell as its document keeps it: NaN and the infinities are null, and
    under "s" a date-time's string is a text."""
    value, flags = cell.value, [getattr(cell, kind) for kind in KINDS]
    if cell.is_value_numeric and not math.isfinite(float(value)):
        value, flags = "", [kind == "is_value_empty" for kind in KINDS]
    elif cell.is_value_datetime and cell.data_type == "s":
        value, flags = value.replace(" ", "T", 1), [False] * len(KINDS)
    return cell.row, cell.column, value, cell.data_type, cell.formula, flags


@settings(max_examples=200, deadline=None)
@given(book_edits)
def test_every_kind_reads_back_as_it_was(edits):
    book = random_book(edits)
    loaded = tabrix.load_book(book.to_json())
    assert [[as_kept(c) for c in s.cells] for s in loaded.sheets] == [[as_kept(c) for c in s.cells]
                                                                     for s in book.sheets]


def test_a_date_time_under_a_formula_stays_one(tmp_path):
    book = tabrix.Book()
    sheet = book.add_sheet("S")
    cell = sheet.cell(1, 1)
    cell.set_value_datetime(datetime.datetime(2024, 1, 31, 13, 45, 0, 250000))
    cell.formula = "=NOW()"
    loaded = tabrix.load_book(book.to_json())
    read = loaded.get_sheet_index(0).cells[0]
    assert (read.value, read.data_type, read.is_value_datetime) == ("2024-01-31 13:45:00.250", "f", True)
    for written, name in ((book, "book.xlsx"), (loaded, "loaded.xlsx")):
        tabrix.write_xlsx(written, tmp_path / name)
    assert (tmp_path / "book.xlsx").read_bytes() == (tmp_path / "loaded.xlsx").read_bytes()


@settings(max_examples=200, deadline=None)
@given(book_edits, book_edits)
def test_a_loaded_book_takes_later_edits_as_the_original_does(edits, later):
    # The rows of a loaded sheet are filed whole: growing, deleting and
    # copying them afterwards must not tell them from rows built cell by cell.
    original = tabrix.Book()
    grid = original.add_sheet("grid")
    for row in range(6):
        for column in range(6):
            grid.cell(row, column, f"{row},{column}")
    # Copies made before saving share their cells with the sheet copied,
    # which a document does not record: those are left to later edits.
    edits = [edit for edit in edits if edit[0] != "copy_sheet"]
    apply(original, original.add_sheet, original.copy_sheet, edits, original.sheets)
    loaded = tabrix.load_book(original.to_json())
    for book in (original, loaded):
        apply(book, book.add_sheet, book.copy_sheet, later, book.sheets)
    assert loaded.to_json() == original.to_json()


@pytest.fixture
def document():
    book = tabrix.Book()
    sheet = book.add_sheet("Data", "hidden")
    sheet.add_merge_cells(1, 2, 1, 3)
    sheet.cell(1, 1, "text")
    sheet.cell(1, 2).set_value_number(2.5)
    sheet.cell(1, 3, "-7")
    sheet.cell(1, 4, "TRUE")
    sheet.cell(1, 5).set_value_datetime(datetime.datetime(2024, 1, 31, 13, 45, 0, 250000))
    sheet.cell(2, 1, "3").formula = "=A1"
    sheet.cell(2, 2, "x").style = "bold"
    sheet.cell(2, 2).hidden_value = "secret"
    sheet.cell(2, 3)
    sheet.set_height_row(4, 31.5)
    sheet.set_hidden_column(2, True)
    sheet.add_comment(1, 1, "note", "me")
    book.add_sheet("Empty")
    return book.to_json()


def test_every_field_comes_back(document):
    sheet = tabrix.load_book(document).get_sheet_index(0)
    assert (sheet.name, sheet.sheet_state, sheet.merge_cells) == ("Data", "hidden", [(1, 2, 1, 3)])
    fields = {(c.row, c.column): (c.value, c.data_type, c.formula, c.style, c.hidden_value) for c in sheet.cells}
    assert fields == {
        (1, 1): ("text", "s", None, None, None),
        (1, 2): ("2.5", "n", None, None, None),
        (1, 3): ("-7", "n", None, None, None),
        (1, 4): ("true", "b", None, None, None),
        (1, 5): ("2024-01-31 13:45:00.250", "d", None, None, None),
        (2, 1): ("3", "f", "=A1", None, None),
        (2, 2): ("x", "s", None, "bold", "secret"),
        (2, 3): ("", "s", None, None, None),
    }
    kinds = [(c.is_value_numeric, c.is_value_integer, c.is_value_bool, c.is_value_datetime) for c in sheet.cells]
    assert kinds[1:5] == [(True, False, False, False), (False, True, False, False), (False, False, True, False),
                          (False, False, False, True)]
    assert (sheet.get_height_by_row(4), sheet.get_hidden_by_column(2)) == (31.5, True)
    assert [(c.row, c.column, c.text, c.author) for c in sheet.comments] == [(1, 1, "note", "me")]


def test_the_book_is_writable(document):
    book = tabrix.load_book(document)
    book.get_sheet_index(0).cell(1, 1, "changed")
    book.add_sheet("New")
    assert book.get_sheet_index(0).get_value_cell(1, 1) == "changed"
    assert [s.name for s in book.sheets] == ["Data", "Empty", "New"]


def test_a_path_names_a_file_and_a_str_is_always_text(document, tmp_path):
    path = tmp_path / "report.json"
    path.write_text(document)
    assert tabrix.load_book(path).to_json() == document
    with pytest.raises(ValueError, match="line 1, column 1"):
        tabrix.load_book(str(path))
    with pytest.raises(FileNotFoundError):
        tabrix.load_book(tmp_path / "missing.json")
    with pytest.raises(IsADirectoryError):
        tabrix.load_book(tmp_path)


def test_a_str_that_looks_like_a_path_is_told_to_be_one(document, tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    (tmp_path / "report").write_text(document)
    hint = r"never a path: to read the file, pass pathlib.Path\('{}'\)"
    for name in ["report", "missing.json", "Report.JSON", str(tmp_path / "report")]:
        with pytest.raises(ValueError, match="^invalid JSON at line 1, column 1: .*" + hint.format(re.escape(name))):
            tabrix.load_book(name)
    with pytest.raises(ValueError) as refused:
        tabrix.load_book("missing")
    assert "path" not in str(refused.value)


@pytest.fixture
def workbook():
    book = tabrix.Book()
    book.add_sheet("S").cell(1, 1, "x")
    file = io.BytesIO()
    tabrix.write_xlsx(book, file)
    return file.getvalue()


@pytest.mark.parametrize("source", ["bytes", "binary file", "path"])
def test_a_workbook_is_named_as_one_and_a_byte_order_mark_is_skipped(source, workbook, document, tmp_path):
    def given(data):
        if source == "path":
            (tmp_path / "file").write_bytes(data)
            return tmp_path / "file"
        return io.BytesIO(data) if source == "binary file" else data

    with pytest.raises(ValueError, match="line 1, column 1: a ZIP archive, such as an XLSX workbook, which cannot"):
        tabrix.load_book(given(workbook))
    marked = b"\xef\xbb\xbf" + document.encode()
    assert tabrix.load_book(given(marked)).to_json() == tabrix.load_book(json.loads(marked)).to_json() == document


# Run in a child process under a cap on its address space, so that "more
# than memory holds" is cheap, and an abort does not reach the test run.
CAPPED_LOAD = """
import pathlib, resource, sys, tabrix
with open("/proc/self/status") as status:
    size = next(int(line.split()[1]) * 1024 for line in status if line.startswith("VmSize"))
resource.setrlimit(resource.RLIMIT_AS, (size + int(sys.argv[2]), size + int(sys.argv[2])))
print("calling", flush=True)
try:
    tabrix.load_book(pathlib.Path(sys.argv[1]))
except (MemoryError, KeyboardInterrupt) as error:
    print(type(error).__name__, flush=True)
"""


def capped_load(path, room):
    return subprocess.Popen([sys.executable, "-c", CAPPED_LOAD, str(path), str(room)], stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)


@pytest.mark.parametrize("source", ["a sparse file", "/dev/zero"])
def test_a_file_larger_than_memory_gives_memory_error(source, tmp_path):
    if "libasan" in os.environ.get("LD_PRELOAD", ""):
        pytest.skip("the sanitizer reserves more address space than the cap leaves")
    path = pathlib.Path(source)
    if source == "a sparse file":  # its size is refused before a byte is read
        path = tmp_path / "large.json"
        with open(path, "wb") as file:
            file.truncate(4 << 30)
    process = capped_load(path, 256 << 20)
    out, errors = process.communicate(timeout=120)
    assert (process.returncode, out, errors) == (0, "calling\nMemoryError\n", "")


@pytest.mark.parametrize("source", ["/dev/zero", "a stalled pipe"])
def test_ctrl_c_stops_reading_a_file_that_does_not_end(source, tmp_path):
    path, writer = pathlib.Path(source), None
    if source == "a stalled pipe":  # a writer that never writes
        path = tmp_path / "pipe"
        os.mkfifo(path)
        writer = os.open(path, os.O_RDWR)
    process = capped_load(path, 8 << 30)
    try:
        assert process.stdout.readline() == "calling\n"
        time.sleep(0.3)
        process.send_signal(signal.SIGINT)
        out, errors = process.communicate(timeout=60)
    finally:
        process.kill()
        if writer is not None:
            os.close(writer)
    assert (process.returncode, out, errors) == (0, "KeyboardInterrupt\n", "")


@pytest.mark.parametrize("source", [42, None, ["sheets"], io.StringIO("{}").readline])
def test_other_objects_are_refused(source):
    with pytest.raises(TypeError, match="load_book"):
        tabrix.load_book(source)


CELL = '{"row":1,"column":1,"value":null,"data_type":"s"}'
ROWS = '"row_dimensions":{"default_height":20.0}'
COLUMNS = '"column_dimensions":{"default_width":22.5}'


def doc(cells=CELL, merges="", rows=ROWS, columns=COLUMNS, comments="", name='"S"'):
    return (f'{{"sheets":[{{"name":{name},"sheet_state":"visible","merge_cells":[{merges}],"cells":[{cells}],'
            f'{rows},{columns},"comments":[{comments}]}}]}}')


@pytest.mark.parametrize("text, message", [
    ("", "line 1, column 1: the text ends before"),
    (doc()[:-3], "line 1, column 222: the text ends before"),
    ('{"sheets":[]}\n{}', "line 2, column 1: unexpected text after the document"),
    ('{"sheets":[1,]}', "line 1, column 14: expected a value"),
    ('{"sheets" []}', "line 1, column 11: expected ':'"),
    ('{"sheets":["a\\x"]}', "line 1, column 14: an invalid escape"),
    ('{"sheets":["\\ud800"]}', "line 1, column 13: an escaped surrogate"),
    ('{"sheets":[1e999]}', "line 1, column 12: a number out of range"),
    ('{"sheets":[123456789012345678901234567890]}', "line 1, column 12: a number out of range"),
    ('{"sheets":' + "[" * 100_000 + "]" * 100_000 + "}", "line 1, column 74: nested too deep"),
    ('\n  {"sheets":[tru]}', "line 2, column 14: expected a value"),
    (b'{"sheets":["\xc3\x28"]}', "line 1, column 13: invalid UTF-8"),
    ('[]', "the document: expected an object, found an array"),
    ('{"sheets":{}}', "sheets: expected an array, found an object"),
    ('{"sheets":[],"more":1}', 'the document: unexpected key "more"'),
    ('{"sheets":[],"sheets":[]}', 'the document: the key "sheets" appears twice'),
    (doc(name="null"), "sheets[0].name: expected a string, found null"),
    (doc(cells=CELL.replace('"row":1', '"row":"1"')), "sheets[0].cells[0].row: expected an integer from 0 to "
     "4294967295, found a string"),
    (doc(cells=CELL.replace('"column":1', '"column":65536')), "cells[0].column: expected an integer from 0 to 65535, "
     "found 65536"),
    (doc(cells=CELL.replace('"row":1', '"row":-1')), "cells[0].row: expected an integer from 0 to 4294967295"),
    (doc(cells=CELL + "," + CELL.replace("null", "2147483648")), "cells[1].value: expected an integer from "
     "-2147483648 to 2147483647, found 2147483648"),
    (doc(cells=CELL.replace("null", "[1]")), "cells[0].value: expected null, true, false, a number or a string"),
    (doc(cells=CELL.replace(',"data_type":"s"', "")), 'cells[0]: missing key "data_type"'),
    (doc(cells=CELL.replace("null", 'null,"formula":null')), "cells[0].formula: expected a string, found null"),
    (doc(cells="[" + CELL + "]"), "cells[0]: expected an object, found an array"),
    (doc(merges="[1,2,3]"), "merge_cells[0]: expected 4 numbers, found 3"),
    (doc(merges="[1,2,3,4.5]"), "merge_cells[0][3]: expected an integer from 0 to 65535, found the number 4.5"),
    (doc(rows='"row_dimensions":{"rows":{"4":{"row_num":5,"height":1.0,"hidden":false}},"default_height":20.0}'),
     'row_dimensions.rows["4"]: the entry of 5 is keyed "4"'),
    (doc(rows='"row_dimensions":{"rows":{"4":{"row_num":4,"height":"1","hidden":false}},"default_height":20.0}'),
     'row_dimensions.rows["4"].height: expected a number or null, found a string'),
    (doc(rows='"row_dimensions":{"default_height":15.0}'), "default_height: expected 20.0, found the number 15"),
    (doc(columns='"column_dimensions":{"columns":[],"default_width":22.5}'), "columns: expected an object"),
    (doc(comments='{"row":1,"column":1,"author":"a"}'), 'comments[0]: missing key "text"'),
    (doc(cells=CELL.replace('"row":1', '"row":1,"row":1')), 'cells[0]: the key "row" appears twice'),
    (doc(rows='"row_dimensions":{"rows":{"4":{"row_num":4,"height":1.0,"hidden":false},'
              '"4":{"row_num":4,"height":2.0,"hidden":false}},"default_height":20.0}'),
     'row_dimensions.rows: the key "4" appears twice'),
    (doc(columns='"column_dimensions":{"columns":{"2":{"col_num":2,"width":1.0,"hidden":false},'
                 '"2":{"col_num":2,"width":1.0,"hidden":true}},"default_width":22.5}'),
     'column_dimensions.columns: the key "2" appears twice'),
    ("\ufeff" + doc(), "line 1, column 1: a byte-order mark"),
])
def test_anything_else_is_refused_saying_where(text, message):
    with pytest.raises(ValueError, match="^.*" + message.replace("[", r"\[").replace("(", r"\(")):
        tabrix.load_book(text)


def test_a_dictionary_form_that_is_not_json_data_is_refused():
    with pytest.raises(ValueError, match="not a document"):
        tabrix.load_book({"sheets": {1, 2}})
    with pytest.raises(ValueError, match="sheets\\[0\\]: expected an object, found the number 1.5"):
        tabrix.load_book({"sheets": [1.5]})


@settings(max_examples=500, deadline=None, suppress_health_check=[HealthCheck.function_scoped_fixture])
@given(st.data())
def test_mutated_documents_give_a_book_or_value_error(document, data):
    text = document.encode()
    for _ in range(data.draw(st.integers(1, 3))):
        start = data.draw(st.integers(0, len(text)))
        end = data.draw(st.integers(start, min(len(text), start + 8)))
        text = text[:start] + data.draw(st.binary(max_size=4) | st.sampled_from([b'"', b"{", b"]", b",", b"9e9"])) \
            + text[end:]
    try:
        book = tabrix.load_book(text)
    except ValueError:
        return
    assert tabrix.load_book(book.to_json()).to_json() == book.to_json()


def test_nan_sizes_and_values_read_as_null():
    book = tabrix.load_book(doc(rows='"row_dimensions":{"rows":{"2":{"row_num":2,"height":null,"hidden":true}},'
                                     '"default_height":20}'))
    sheet = book.get_sheet_index(0)
    assert math.isnan(sheet.get_height_by_row(2)) and sheet.get_hidden_by_row(2)
    assert sheet.cells[0].is_value_empty
