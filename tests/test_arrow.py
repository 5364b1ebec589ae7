"""Arrow tables in (put_table over __arrow_c_stream__) and out (to_arrow),
with the DataFrame libraries themselves."""

import datetime
import decimal
import gc
import json
import sys
import threading
import time

import duckdb
import openpyxl
import pandas as pd
import polars as pl
import pyarrow as pa
import pytest

import tabrix

UTC = datetime.timezone.utc


def cells_of(book):
    return json.loads(book.to_json())["sheets"][0]["cells"]


def put(table, **options):
    book = tabrix.Book()
    sheet = book.add_sheet("S")
    tabrix.put_table(sheet, table, **options)
    return book, sheet


# A column of every supported type, and the column to_arrow gives back.
ROUND_TRIPS = [
    (pa.array([1, None, -3], pa.int8()), pa.array([1, None, -3], pa.int64())),
    (pa.array([7, 65535, None], pa.uint16()), pa.array([7, 65535, None], pa.int64())),
    (pa.array([2**31 - 1, -(2**31)], pa.int32()), pa.array([2**31 - 1, -(2**31)], pa.int64())),
    (pa.array([4294967295, 0], pa.uint32()), pa.array([4294967295.0, 0.0])),
    (pa.array([2**53, 2**53 + 1], pa.int64()), pa.array([str(2**53), str(2**53 + 1)])),
    (pa.array([2**64 - 1, 1], pa.uint64()), pa.array([str(2**64 - 1), "1"])),
    (pa.array([1.5, None, -0.0, float("inf")], pa.float32()), pa.array([1.5, None, -0.0, float("inf")])),
    (pa.array([0.1, float("nan")]), pa.array([0.1, float("nan")])),
    (pa.array([True, None, False]), pa.array([True, None, False])),
    (pa.array(["00123", "", None, "héllo 日本"]), pa.array(["00123", "", None, "héllo 日本"])),
    (pa.array(["a", None], pa.large_string()), pa.array(["a", None])),
    (pa.array(["short", "a text longer than twelve bytes", None], pa.string_view()),
     pa.array(["short", "a text longer than twelve bytes", None])),
    (pa.array(["x", "y", None, "x"]).dictionary_encode(), pa.array(["x", "y", None, "x"])),
    (pa.array([datetime.date(1, 1, 1), datetime.date(9999, 12, 31), None], pa.date32()),
     pa.array([datetime.datetime(1, 1, 1), datetime.datetime(9999, 12, 31), None], pa.timestamp("us"))),
    (pa.array([datetime.date(1969, 12, 31)], pa.date64()),
     pa.array([datetime.datetime(1969, 12, 31)], pa.timestamp("us"))),
    (pa.array([datetime.datetime(2024, 2, 29, 12, 30, 1)], pa.timestamp("s")),
     pa.array([datetime.datetime(2024, 2, 29, 12, 30, 1)], pa.timestamp("us"))),
    (pa.array([datetime.datetime(1900, 1, 1, 0, 0, 0, 1000)], pa.timestamp("ms")),
     pa.array([datetime.datetime(1900, 1, 1, 0, 0, 0, 1000)], pa.timestamp("us"))),
    (pa.array([1_700_000_000_000_000_001], pa.timestamp("ns")), pa.array([1_700_000_000_000_000_001], pa.timestamp("ns"))),
    (pa.array([datetime.datetime(2024, 6, 1, 12, tzinfo=UTC)], pa.timestamp("us", tz="Europe/Paris")),
     pa.array([datetime.datetime(2024, 6, 1, 12)], pa.timestamp("us"))),
    (pa.array([decimal.Decimal("2.50"), decimal.Decimal("1.10"), None], pa.decimal128(10, 2)),
     pa.array(["2.5", "1.10", None])),
    (pa.array([None, None], pa.null()), pa.array([None, None], pa.null())),
]


@pytest.mark.parametrize("given, expected", ROUND_TRIPS, ids=[str(g.type) for g, _ in ROUND_TRIPS])
def test_each_type_comes_back_as_the_model_keeps_it(given, expected):
    # A column of numbers beside it keeps the rows whose other places are empty.
    _, sheet = put(pa.table({"c": given, "k": range(len(given))}))
    result = pa.table(tabrix.to_arrow(sheet)).column("c").combine_chunks()
    assert (result.type, repr(result.to_pylist())) == (expected.type, repr(expected.to_pylist()))


def test_sliced_arrays_and_batches_are_read_from_their_offsets():
    table = pa.table({"n": list(range(10)), "s": [str(i) for i in range(10)]}).slice(3, 5)
    reader = pa.RecordBatchReader.from_batches(table.schema, table.to_batches(max_chunksize=2))
    _, sheet = put(reader, header=False, row=4, col=2)
    assert [(c.row, c.column, c.value) for c in sheet.cells if c.column == 2] == [
        (4 + i, 2, str(3 + i)) for i in range(5)]


def frame():
    return {
        "id": [1, 2, 3],
        "price": [1.5, None, 2.25],
        "ok": [True, False, None],
        "name": ["a", None, "ç"],
        "when": [datetime.datetime(2024, 1, 1), None, datetime.datetime(1999, 12, 31, 23, 59, 59)],
    }


@pytest.mark.parametrize("library", ["pyarrow", "polars", "pandas", "duckdb"])
def test_dataframes_round_trip(library):
    source = pa.table(frame())
    if library == "pyarrow":
        given, back = source, lambda x: pa.table(x)
    elif library == "polars":
        given, back = pl.from_arrow(source), lambda x: pa.table(pl.DataFrame(x).to_arrow())
    elif library == "pandas":
        given, back = source.to_pandas(), lambda x: pa.table(pa.table(x).to_pandas())
    else:
        connection = duckdb.connect()
        given = connection.sql("select * from source")
        back = lambda x: pa.table(connection.sql("select * from x").arrow())  # noqa: E731
    _, sheet = put(given)
    result = back(tabrix.to_arrow(sheet))
    assert result.column_names == list(frame())
    for name, values in frame().items():
        assert result.column(name).to_pylist() == values, name


def test_put_table_writes_xlsx_that_openpyxl_reads_with_types(tmp_path):
    book, sheet = put(pa.table(frame()), row=2, col=2, header_style="head", styles=["id", None])
    assert sheet.cell(2, 2).style == "head" and sheet.cell(3, 2).style == "id" and sheet.cell(3, 3).style is None
    path = tmp_path / "t.xlsx"
    tabrix.write_xlsx(book, path)
    rows = list(openpyxl.load_workbook(path).active.iter_rows(min_row=2, min_col=2, values_only=True))
    assert rows[0] == tuple(frame())
    for r, row in enumerate(rows[1:]):
        for value, column in zip(row, frame().values()):
            expected = column[r]
            assert value == expected and type(value) is type(expected), (value, expected)


def test_an_unsupported_column_is_refused_before_anything_is_written():
    book, sheet = put(pa.table({"a": [1]}))
    before = book.to_json()
    table = pa.table({"fine": [1], "lists": pa.array([[1]], pa.list_(pa.int64()))})
    with pytest.raises(TypeError, match="column 'lists' has the type list"):
        tabrix.put_table(sheet, table)
    with pytest.raises(TypeError, match="column 'b' has the type binary"):
        tabrix.put_table(sheet, pa.table({"b": [b"x"]}))
    with pytest.raises(TypeError, match="__arrow_c_stream__"):
        tabrix.put_table(sheet, [[1]])
    assert book.to_json() == before


def test_a_producer_failing_midway_leaves_the_sheet_as_it_was():
    book, sheet = put(pa.table({"a": ["before"]}))
    before = book.to_json()
    schema = pa.schema([("a", pa.int64())])

    def batches():
        yield pa.record_batch([pa.array(range(1000))], schema=schema)
        raise RuntimeError("the producer broke")

    with pytest.raises(ValueError, match="the producer broke"):
        tabrix.put_table(sheet, pa.RecordBatchReader.from_batches(schema, batches()))
    assert book.to_json() == before


def test_a_value_beyond_the_models_years_names_its_column_and_row():
    book, sheet = put(pa.table({"a": [1]}))
    before = book.to_json()
    table = pa.table({"when": pa.array([0, 2**62], pa.timestamp("s"))})
    with pytest.raises(ValueError, match="column 'when', row 3: a date beyond"):
        tabrix.put_table(sheet, table)
    assert book.to_json() == before


def test_header_names_are_made_unique_and_non_empty(sheet):
    tabrix.put_rows(sheet, [["x", "", "x", "x_2", "x"], [1, 2, 3, 4, 5]], row=3, col=2)
    assert pa.table(tabrix.to_arrow(sheet)).column_names == ["x", "C", "x_2", "x_2_2", "x_3"]
    assert pa.table(tabrix.to_arrow(sheet, header=False)).column_names == ["B", "C", "D", "E", "F"]


def test_mixed_columns_become_texts_and_gaps_nulls(sheet):
    tabrix.put_rows(sheet, [["h1", "h2"], [1, True], [None, 2], ["x", None]])
    table = pa.table(tabrix.to_arrow(sheet))
    assert table.column("h1").to_pylist() == ["1", None, "x"]
    assert table.column("h2").to_pylist() == ["true", "2", None]


def test_a_readable_sheet_gives_the_table_of_its_sheet(book, sheet):
    tabrix.put_table(sheet, pa.table(frame()))
    finder = tabrix.readable.create_finder(book.to_dict()["sheets"])
    readable = finder.get_sheet_index(0)
    assert pa.table(tabrix.to_arrow(readable)).equals(pa.table(tabrix.to_arrow(sheet)))


def test_a_readable_sheets_mixed_column_keeps_each_text_form(book, sheet):
    tabrix.put_rows(sheet, [["mixed"], [datetime.datetime(2024, 1, 2, 3, 4, 5)], ["text"], [2.5]])
    readable = tabrix.readable.create_finder(book.to_dict()["sheets"]).get_sheet_index(0)
    expected = ["2024-01-02 03:04:05", "text", "2.5"]
    assert pa.table(tabrix.to_arrow(readable)).column("mixed").to_pylist() == expected
    assert pa.table(tabrix.to_arrow(sheet)).column("mixed").to_pylist() == expected


def test_the_exported_table_outlives_its_book_and_releases_anywhere():
    book = tabrix.Book()
    sheet = book.add_sheet("S")
    tabrix.put_rows(sheet, [["a"], ["text"]])
    exported = tabrix.to_arrow(sheet)
    stream, schema = exported.__arrow_c_stream__(), exported.__arrow_c_schema__()
    del book, sheet, exported
    gc.collect()
    reader = pa.RecordBatchReader._import_from_c_capsule(stream)
    assert pa.schema(pa.Schema._import_from_c_capsule(schema)) == reader.schema
    # Released on another thread, as consumers may do.
    result = []
    thread = threading.Thread(target=lambda: result.append(reader.read_all()))
    thread.start()
    thread.join()
    assert result[0].column("a").to_pylist() == ["text"]


def test_no_change_interleaves_with_a_table_being_put(book, sheet):
    rows = 200_000
    table = pa.table({"n": pa.array(range(rows)), "s": pa.array([str(i) for i in range(rows)])})
    seen = []
    done = threading.Event()

    def watch():
        while not done.is_set():
            seen.append(sheet.max_row)

    watcher = threading.Thread(target=watch)
    watcher.start()
    try:
        for _ in range(3):
            tabrix.put_table(sheet, table, header=False)
            sheet.delete_rows(1, rows)
    finally:
        done.set()
        watcher.join()
    assert set(seen) <= {0, rows}


def test_reading_a_stream_lets_other_threads_run(sheet):
    # The lock is let go while the stream is read, and taken back to put
    # the cells in one change.
    ticks, done = [0], threading.Event()

    def other():
        while not done.is_set():
            ticks[0] += 1
            time.sleep(0)  # gives the lock back, then waits for it

    table = pa.table({"n": range(300_000)})
    thread = threading.Thread(target=other)
    thread.start()
    try:
        interval = sys.getswitchinterval()
        sys.setswitchinterval(1000)  # no forced switches: only a release lets it run
        try:
            before = ticks[0]
            tabrix.put_table(sheet, table)
        finally:
            sys.setswitchinterval(interval)
        assert ticks[0] > before
    finally:
        done.set()
        thread.join()
