"""Every change to the model keeps the interpreter lock from start to end.

The fast reads (a sheet's value by coordinate, a cell's attributes) take no
model lock: they rely on no change ever running while they hold the
interpreter lock. A change that released it would let them see a cell
half-written, so this test fails for any mutating member that does.
"""

import ast
import datetime
import pathlib
import sqlite3
import sys
import threading
import time

import pytest

import tabrix


@pytest.fixture
def lock_watch():
    """A function that tells whether a call let another thread run."""
    interval = sys.getswitchinterval()
    # No forced switches: the other thread only runs when this one lets go.
    sys.setswitchinterval(1000)
    ticks, done = [0], [False]

    def other():
        while not done[0]:
            ticks[0] += 1
            time.sleep(0)  # gives the lock back, then waits for it

    thread = threading.Thread(target=other)
    thread.start()

    def released_during(call):
        # A release as short as a few microseconds may end before the other
        # thread wakes: repeating the call catches any that lasts longer.
        before = ticks[0]
        for _ in range(20):
            call()
        return ticks[0] != before

    try:
        yield released_during
    finally:
        done[0] = True
        thread.join()
        sys.setswitchinterval(interval)


def mutations():
    book = tabrix.Book()
    sheet = book.add_sheet("S")
    for row in range(1, 50):
        sheet.cell(row, 1, str(row))
    sheet.add_comment(1, 1, "note", "me")
    cell, comment = sheet.cell(3, 1), sheet.comments[0]
    service = tabrix.Service(sqlite3.connect(":memory:"))

    def set_attribute(target, name, value):
        return lambda: setattr(target, name, value)

    return {
        "Book.add_sheet": lambda: book.add_sheet("T"),
        "Book.copy_sheet": lambda: book.copy_sheet(sheet),
        "Service._add_sheet": lambda: service._add_sheet("T"),
        "Service._copy_sheet": lambda: service._copy_sheet(sheet),
        "Sheet.name": set_attribute(sheet, "name", "R"),
        "Sheet.set_sheet_state": lambda: sheet.set_sheet_state("hidden"),
        "Sheet.cell": lambda: sheet.cell(60, 2, "7"),
        "Sheet.add_merge_cells": lambda: sheet.add_merge_cells(1, 2, 1, 2),
        "Sheet.add_comment": lambda: sheet.add_comment(2, 2, "t", "a"),
        "Sheet.set_height_row": lambda: sheet.set_height_row(2, 30.0),
        "Sheet.set_hidden_row": lambda: sheet.set_hidden_row(2, True),
        "Sheet.set_width_column": lambda: sheet.set_width_column(2, 30.0),
        "Sheet.set_hidden_column": lambda: sheet.set_hidden_column(2, True),
        "Sheet.delete_rows": lambda: sheet.delete_rows(10, 5),
        "Sheet.delete_cols": lambda: sheet.delete_cols(3, 1),
        "Cell.value": set_attribute(cell, "value", "x"),
        "Cell.formula": set_attribute(cell, "formula", "=A1"),
        "Cell.style": set_attribute(cell, "style", "bold"),
        "Cell.hidden_value": set_attribute(cell, "hidden_value", "h"),
        "Cell.set_value_number": lambda: cell.set_value_number(1.5),
        "Cell.set_value_integer": lambda: cell.set_value_integer(2),
        "Cell.set_value_bool": lambda: cell.set_value_bool(True),
        "Cell.set_value_datetime": lambda: cell.set_value_datetime(datetime.datetime(2024, 1, 2)),
        "Comment.text": set_attribute(comment, "text", "t"),
        "Comment.author": set_attribute(comment, "author", "a"),
    }


STUBS = pathlib.Path(tabrix.__file__).with_name("__init__.pyi")
# A method is a change by its name: what it does to the model says so.
CHANGING_METHODS = ("set_", "add_", "_add_", "delete_", "copy_", "_copy_")


def changing_members_of_the_stubs():
    """Every settable property and every changing method of the model's
    classes, as the stubs declare them."""
    found = set()
    for node in ast.parse(STUBS.read_text()).body:
        if not isinstance(node, ast.ClassDef) or node.name not in ("Book", "Service", "Sheet", "Cell", "Comment"):
            continue
        for member in node.body:
            if not isinstance(member, ast.FunctionDef):
                continue
            setter = any(isinstance(d, ast.Attribute) and d.attr == "setter" for d in member.decorator_list)
            if setter or member.name == "cell" or member.name.startswith(CHANGING_METHODS):
                found.add(f"{node.name}.{member.name}")
    return found


def test_every_change_of_the_stubs_is_watched():
    assert changing_members_of_the_stubs() == set(mutations())


def test_the_watch_sees_a_release(lock_watch):
    assert lock_watch(lambda: time.sleep(0.001))


@pytest.mark.parametrize("name", mutations().keys())
def test_changes_keep_the_interpreter_lock(lock_watch, name):
    mutate = mutations()[name]
    assert not lock_watch(mutate)


def test_reading_and_pickling_books_let_go_of_the_lock(lock_watch):
    # Reading builds a book no one else can reach yet; pickling a large book
    # only reads, while changes wait.
    from tabrix._loading import _restore_book, _save_book

    book = tabrix.Book()
    sheet = book.add_sheet("S")
    for row in range(20_000):
        sheet.cell(row, 1, str(row))
    text, saved = book.to_json(), _save_book(book)
    for call in (lambda: tabrix.load_book(text), lambda: _save_book(book), lambda: _restore_book(saved)):
        assert lock_watch(call)
