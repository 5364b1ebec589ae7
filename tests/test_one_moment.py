"""What a writer sees while other threads work: one moment of the book it
writes, all sheets together, whatever runs beside it, and never a failure
caused by work on another book."""

import copy
import io
import json
import os
import pickle
import re
import subprocess
import sys
import threading
import zipfile

import pytest

import tabrix
from helpers import awaiting_child

# Enough cells that the file writers let the interpreter lock go.
ROWS = 30_000
COUNTER = re.compile(rb"counter:(\d+)")


def counters(data):
    """The counters in a document's bytes, in sheet order."""
    if data.startswith(b"PK"):
        with zipfile.ZipFile(io.BytesIO(data)) as archive:
            names = sorted((n for n in archive.namelist() if n.startswith("xl/worksheets/sheet")),
                           key=lambda n: int(re.search(r"\d+", n).group()))
            data = b"".join(archive.read(name) for name in names)
    return [int(found) for found in COUNTER.findall(data)]


def make_book():
    """A book whose first and last sheets keep one counter, the first at its
    first cell and the last at its last, with a sheet between them that
    changes shape."""
    book = tabrix.Book()
    first, middle, last = (book.add_sheet(name) for name in ("First", "Middle", "Last"))
    for row in range(1, ROWS + 1):
        first.cell(row, 2, f"first {row}")
        middle.cell(row, 1, f"middle {row}")
        last.cell(row, 1, f"last {row}")
    first.cell(1, 1, "counter:0")
    last.cell(ROWS + 1, 1, "counter:0")
    return book


def as_bytes_io(write):
    def run(book):
        target = io.BytesIO()
        write(book, target)
        return target.getvalue()
    return run


def through_path(write, tmp_path):
    def run(book):
        path = tmp_path / f"out-{threading.get_ident()}"
        write(book, path)
        return path.read_bytes()
    return run


# name: make(tmp_path) -> write(book) -> bytes
WRITERS = {
    "to_json": lambda _: lambda book: book.to_json().encode(),
    "to_dict": lambda _: lambda book: json.dumps(book.to_dict()).encode(),
    "write_json path": lambda tmp: through_path(tabrix.write_json, tmp),
    "write_json file": lambda _: as_bytes_io(tabrix.write_json),
    "write_xlsx path": lambda tmp: through_path(tabrix.write_xlsx, tmp),
    "write_xlsx file": lambda _: as_bytes_io(tabrix.write_xlsx),
    "write_html path": lambda tmp: through_path(tabrix.write_html, tmp),
    "write_html file": lambda _: as_bytes_io(tabrix.write_html),
    "render_html": lambda _: lambda book: tabrix.render_html(book).encode(),
    "pickle": lambda _: lambda book: pickle.loads(pickle.dumps(book)).to_json().encode(),
    "deepcopy": lambda _: lambda book: copy.deepcopy(book).to_json().encode(),
}


def edit_same_book(book, stop):
    """Counts up in the first sheet, then in the last; reshapes the middle
    one, freeing its rows, in between."""
    first, middle, last = book.sheets
    counter = first.cell(1, 1)  # changed through its Cell object
    n = int(counter.value.split(":")[1])  # where the last test left it
    while not stop.is_set():
        n += 1
        counter.value = f"counter:{n}"
        middle.delete_rows(1, 50)
        for row in range(ROWS - 49, ROWS + 1):
            middle.cell(row, 1, f"again {row}")
        last.cell(ROWS + 1, 1, f"counter:{n}")


def edit_other_book(_, stop):
    sheet = tabrix.Book().add_sheet("Other")
    n = 0
    while not stop.is_set():
        n += 1
        sheet.cell(n % 500 + 1, 1, str(n))
        if n % 100 == 0:
            sheet.delete_rows(1, 10)


def load_books(_, stop):
    text = make_small_book().to_json()
    while not stop.is_set():
        tabrix.load_book(text)


def unpickle_books(_, stop):
    saved = pickle.dumps(make_small_book())
    while not stop.is_set():
        pickle.loads(saved)


def make_small_book():
    book = tabrix.Book()
    sheet = book.add_sheet("Small")
    for row in range(1, 2001):
        sheet.cell(row, 1, f"small {row}")
    return book


DISTURBANCES = {
    "same book": edit_same_book,
    "another book": edit_other_book,
    "load_book": load_books,
    "pickle.loads": unpickle_books,
}


@pytest.fixture(scope="module")
def shared_book():
    return make_book()


@pytest.mark.parametrize("disturbance", DISTURBANCES)
@pytest.mark.parametrize("writer", WRITERS)
def test_a_writer_sees_one_moment(shared_book, tmp_path, writer, disturbance):
    write = WRITERS[writer](tmp_path)
    stop = threading.Event()
    failures = []

    def disturb():
        try:
            DISTURBANCES[disturbance](shared_book, stop)
        except BaseException as failure:  # reported below
            failures.append(failure)

    thread = threading.Thread(target=disturb)
    thread.start()
    try:
        seen = [counters(write(shared_book)) for _ in range(4)]
    finally:
        stop.set()
        thread.join(timeout=120)
    assert not thread.is_alive() and not failures
    for first, last in seen:
        # The last sheet's counter follows the first's by one change at most.
        assert first - last in (0, 1), (first, last)


# The writer walks two sheets while another thread frees the rows of the
# first: before the walk held every sheet's lock, it read freed row lists.
WRITE_WHILE_DELETING = """
import io, threading
import tabrix
book = tabrix.Book()
first = book.add_sheet("First")
for r in range(1, 100_001):
    first.cell(r, 1, f"row {r}")
second = book.add_sheet("Second")
for r in range(1, 300_001):
    second.cell(r, 1, f"other {r}")
stop = threading.Event()
def churn():
    while not stop.is_set():
        first.delete_rows(1, 500)
        for r in range(99_501, 100_001):
            first.cell(r, 1, "new")
thread = threading.Thread(target=churn)
thread.start()
for _ in range(15):
    tabrix.write_xlsx(book, io.BytesIO())
stop.set()
thread.join()
print("ok")
"""


def test_writing_while_rows_are_deleted_does_not_crash():
    done = subprocess.run([sys.executable, "-c", WRITE_WHILE_DELETING], capture_output=True, text=True, timeout=600)
    assert (done.returncode, done.stdout.strip()) == (0, "ok"), done.stderr


# A thread is inside a writer when another forks: the child must be able to
# change the book, which a read lock copied from the writer would block.
FORK_DURING_WRITE = """
import io, os, pickle, sys, threading, time, warnings
import tabrix
book = tabrix.Book()
sheet = book.add_sheet("S")
for row in range(1, 400_001):
    sheet.cell(row, 1, f"text {row}")
writers = {
    "write_xlsx": lambda: tabrix.write_xlsx(book, io.BytesIO()),
    "write_json": lambda: tabrix.write_json(book, os.devnull),
    "to_json": book.to_json,
    "pickle": lambda: pickle.dumps(book),
}
write = writers[sys.argv[1]]
started = threading.Event()
def keep_writing():
    started.set()
    for _ in range(5):
        write()
threading.Thread(target=keep_writing, daemon=True).start()
started.wait()
time.sleep(0.05)
with warnings.catch_warnings():
    warnings.simplefilter("ignore", DeprecationWarning)
    pid = os.fork()
if pid == 0:
    sheet.cell(1, 1, "changed in the child")
    sheet.delete_rows(2, 10)
    os._exit(0 if sheet.get_value_cell(1, 1) == "changed in the child" else 1)
""" + awaiting_child("the child could not change the book")


@pytest.mark.skipif(not hasattr(os, "fork"), reason="needs fork()")
@pytest.mark.parametrize("writer", ["write_xlsx", "write_json", "to_json", "pickle"])
def test_a_fork_during_a_write_leaves_the_child_a_working_book(writer):
    done = subprocess.run([sys.executable, "-c", FORK_DURING_WRITE, writer], capture_output=True, text=True,
                          timeout=300)
    assert (done.stdout.strip(), done.stderr) == ("0", "")
