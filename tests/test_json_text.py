"""to_json beyond the exact bytes: the kind of str it makes, the order of
dimension entries, and large exports running beside other threads."""

from __future__ import annotations

import itertools
import json
import subprocess
import sys
import threading
import time

import pytest

import tabrix


def reference_text(book):
    """The text rebuilt from its parsed form: json.dumps spells everything the
    writer does the same way, floats aside (the books below hold none but the
    defaults)."""
    return json.dumps(json.loads(book.to_json()), ensure_ascii=False, separators=(",", ":"))


WIDEST = [
    pytest.param("a", id="ascii"),
    pytest.param("é", id="latin-1"),
    pytest.param("€", id="2-byte"),
    pytest.param("😀", id="4-byte"),
]


def place_name(book, sheet, text):
    sheet.name = text


def place_comment(book, sheet, text):
    sheet.add_comment(3, 3, "x", text)


def place_style(book, sheet, text):
    sheet.cell(2, 2).style = text


def place_first_cell(book, sheet, text):
    sheet.cell(1, 1, "v" + text)


def place_last_cell(book, sheet, text):
    sheet.cell(10**6, 1, "v" + text)


def place_second_sheet(book, sheet, text):
    book.add_sheet("T").cell(1, 1).formula = text


@pytest.mark.parametrize("text", WIDEST)
@pytest.mark.parametrize("place", [place_name, place_comment, place_style, place_first_cell, place_last_cell,
                                   place_second_sheet])
@pytest.mark.parametrize("rows", [pytest.param(3, id="small"), pytest.param(2000, id="in-pieces")])
def test_the_widest_character_sets_the_kind(place, text, rows):
    book = tabrix.Book()
    sheet = book.add_sheet("S")
    for row in range(1, rows + 1):
        for column in range(1, 21):
            sheet.cell(row, column, "word")
    place(book, sheet, text)
    got = book.to_json()
    # Equal str are of the same kind: a wider kind than the characters need
    # would compare unequal.
    assert got == reference_text(book)
    assert max(got, key=ord) == max("}" + text, key=ord)


# ---------------------------------------------------------------------------
# Row and column entries, kept in hash maps, are written by number.


def dimensions_book(rows, columns):
    book = tabrix.Book()
    sheet = book.add_sheet("S")
    for row in rows:
        sheet.set_height_row(row, row / 2)
        if row % 3 == 0:
            sheet.set_hidden_row(row, True)
    for column in columns:
        sheet.set_width_column(column, 10.0)
    return book


def test_dimension_entries_are_written_by_number():
    rows = [5, 4294967295, 0, 70000, 3, 65536, 12] + list(range(1000, 1300, 7))
    columns = [65535, 1, 300, 2, 65534]
    text = dimensions_book(rows, columns).to_json()
    for other_order in (sorted(rows), sorted(rows, reverse=True), rows[::2] + rows[1::2]):
        assert dimensions_book(other_order, columns[::-1]).to_json() == text
    sheet = json.loads(text)["sheets"][0]
    assert list(sheet["row_dimensions"]["rows"]) == [str(row) for row in sorted(rows)]
    assert list(sheet["column_dimensions"]["columns"]) == [str(column) for column in sorted(columns)]


def test_copies_are_written_by_number_too():
    book = dimensions_book([9, 2, 7], [4, 1])
    copy = book.copy_sheet(book.get_sheet_index(0))
    copy.set_height_row(1, 1.0)
    copy.set_width_column(3, 1.0)
    sheets = json.loads(book.to_json())["sheets"]
    assert list(sheets[1]["row_dimensions"]["rows"]) == ["1", "2", "7", "9"]
    assert list(sheets[1]["column_dimensions"]["columns"]) == ["1", "3", "4"]


# ---------------------------------------------------------------------------
# Large exports let go of the interpreter lock while the text is sized and
# written.

ROWS, COLUMNS = 5000, 20


def make_large_book():
    book = tabrix.Book()
    sheet = book.add_sheet("Large")
    for row in range(1, ROWS + 1):
        for column in range(1, COLUMNS + 1):
            sheet.cell(row, column, "text é" if column % 2 else str(row))
    return book


def test_other_threads_run_during_a_large_export():
    large_book = make_large_book()
    ticks = []
    stop = threading.Event()

    def tick():
        while not stop.is_set():
            ticks.append(time.perf_counter())

    ticker = threading.Thread(target=tick)
    ticker.start()
    try:
        while not ticks:
            time.sleep(0.001)
        for _ in range(5):
            start = time.perf_counter()
            large_book.to_json()
            end = time.perf_counter()
            # Ticks well inside the call, not at its edges: the thread ran
            # while the text was being made.
            margin = (end - start) / 4
            if any(start + margin < t < end - margin for t in ticks):
                break
        else:
            pytest.fail("no other thread ran during any of five exports")
    finally:
        stop.set()
        ticker.join()


def test_a_concurrent_change_never_shows_half_made():
    """A thread keeps stamping the first and then the last cell of a sheet
    with a growing number of changing width. Every text must show a state the
    book was in: the first cell stamped with the last cell's number or the
    next one, never a mix of other states."""
    book = make_large_book()
    sheet = book.get_sheet_index(0)
    first, last = sheet.cell(1, 1), sheet.cell(ROWS, COLUMNS)
    first.value = last.value = "x0"
    stop = threading.Event()

    def stamp():
        n = 0
        while not stop.is_set():
            n += 1
            first.value = f"x{n}" * (1 + n % 3)
            last.value = f"x{n}" * (1 + n % 3)

    def stamp_number(value):
        return int(value[1:].split("x")[0])

    stamper = threading.Thread(target=stamp)
    stamper.start()
    try:
        seen = set()
        for _ in range(20):
            cells = json.loads(book.to_json())["sheets"][0]["cells"]
            a, z = stamp_number(cells[0]["value"]), stamp_number(cells[-1]["value"])
            assert a in (z, z + 1), (a, z)
            seen.add(a)
        assert len(seen) > 1  # the stamps did change while exporting
    finally:
        stop.set()
        stamper.join()


@pytest.mark.parametrize("text", WIDEST)
def test_texts_longer_than_guessed(text):
    """Long texts outgrow the first guess at the text's length, and a wide
    character met late makes the units wider: what was written stays."""
    book = tabrix.Book()
    sheet = book.add_sheet("Long")
    for row in range(1, 1001):
        for column in range(1, 21):
            sheet.cell(row, column, "w" * (row % 300))
    sheet.cell(1000, 20, "z" * 500 + text)
    got = book.to_json()
    assert got == reference_text(book)
    assert max(got, key=ord) == max("}" + text, key=ord)


def test_one_core_makes_the_same_texts():
    """With one core the text is written in one pass rather than measured
    and written in pieces: the tests above run again in a process that may
    use a single core."""
    script = (
        "import os, sys, pytest\n"
        "os.sched_setaffinity(0, {min(os.sched_getaffinity(0))})\n"
        f"sys.exit(pytest.main(['-q', '-p', 'no:cacheprovider', {__file__!r}, '-k', 'not one_core']))\n"
    )
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=600)
    assert done.returncode == 0, done.stdout + done.stderr


def test_failed_allocations_raise_memory_error():
    """Growing the text and widening its units allocate: each failure comes
    out as MemoryError, and the first call that goes through is whole."""
    testcapi = pytest.importorskip("_testcapi")
    book = tabrix.Book()
    sheet = book.add_sheet("S")
    sheet.cell(1, 1, "a" * 10_000)
    for row, text in enumerate(["é", "€", "😀"], 2):
        sheet.cell(row, 1, text)
    expected = book.to_json()
    for fail_at in itertools.count():
        testcapi.set_nomemory(fail_at, fail_at + 1)
        try:
            got = book.to_json()
        except MemoryError:
            continue
        finally:
            testcapi.remove_mem_hooks()
        assert got == expected
        break
