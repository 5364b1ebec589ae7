"""Books, finders and readable sheets travel through pickle; parts of a book
and services refuse."""

import copy
import datetime
import math
import pickle
import subprocess
import sys

import pytest
from hypothesis import given, settings, strategies as st

import tabrix
from tabrix import readable
from tabrix._loading import _restore_book, _save_book

from random_books import book_edits, random_book


def everything(book):
    """What a book holds, NaN and the infinities included: each cell's
    fields and each row or column entry's size as text."""
    held = []
    for sheet, form in zip(book.sheets, book.to_dict()["sheets"]):
        held.append([(c.row, c.column, c.value, c.data_type, c.formula, c.style, c.hidden_value,
                      c.is_value_numeric, c.is_value_datetime) for c in sheet.cells])
        held.append([repr(sheet.get_height_by_row(int(row))) for row in form["row_dimensions"].get("rows", {})])
        held.append([repr(sheet.get_width_by_column(int(col)))
                     for col in form["column_dimensions"].get("columns", {})])
    return held


@settings(max_examples=200, deadline=None)
@given(book_edits, st.sampled_from([0, 2, pickle.HIGHEST_PROTOCOL]))
def test_books_pickle_losslessly(edits, protocol):
    book = random_book(edits)
    back = pickle.loads(pickle.dumps(book, protocol))
    assert back.to_json() == book.to_json()
    assert everything(back) == everything(book)


def test_non_finite_numbers_survive():
    book = tabrix.Book()
    sheet = book.add_sheet("S")
    for column, number in enumerate([math.nan, math.inf, -math.inf], start=1):
        sheet.cell(1, column).set_value_number(number)
    sheet.set_height_row(2, math.inf)
    back = pickle.loads(pickle.dumps(book)).get_sheet_index(0)
    assert [back.get_value_cell(1, column) for column in (1, 2, 3)] == ["NaN", "inf", "-inf"]
    assert back.get_height_by_row(2) == math.inf


@pytest.mark.parametrize("make_copy", [copy.copy, copy.deepcopy])
def test_copies_are_independent_books(make_copy):
    book = tabrix.Book()
    book.add_sheet("S").cell(1, 1, "a")
    duplicate = make_copy(book)
    duplicate.get_sheet_index(0).cell(1, 1, "b")
    duplicate.add_sheet("T")
    assert book.get_sheet_index(0).get_value_cell(1, 1) == "a"
    assert len(book.sheets) == 1


def test_copied_sheets_keep_their_cells_but_not_the_sharing():
    book = tabrix.Book()
    book.add_sheet("S").cell(1, 1, "a")
    book.copy_sheet(book.get_sheet_index(0))
    back = pickle.loads(pickle.dumps(book))
    assert back.to_json() == book.to_json()
    back.get_sheet_index(0).find_cell_by_str("a").value = "b"
    assert back.get_sheet_index(1).get_value_cell(1, 1) == "a"


def test_a_book_unpickles_in_a_new_interpreter():
    book = tabrix.Book()
    book.add_sheet("S").cell(1, 1).set_value_number(math.nan)
    child = subprocess.run(
        [sys.executable, "-c",
         "import pickle, sys; b = pickle.loads(sys.stdin.buffer.read()); "
         "print(b.get_sheet_index(0).get_value_cell(1, 1), end='')"],
        input=pickle.dumps(book), capture_output=True, check=True,
    )
    assert child.stdout == b"NaN"


def test_damaged_pickled_forms_are_refused():
    book = tabrix.Book()
    sheet = book.add_sheet("S")
    sheet.cell(1, 1, "a text longer than sixteen bytes").formula = "=A2"
    sheet.add_comment(1, 1, "t", "a")
    data = _save_book(book)
    for end in range(len(data)):
        with pytest.raises(ValueError):
            _restore_book(data[:end])
    with pytest.raises(ValueError):
        _restore_book(data + b"\0")


@settings(max_examples=300, deadline=None)
@given(st.lists(st.tuples(st.integers(0, 10**6), st.integers(0, 255)), min_size=1, max_size=4))
def test_damaged_bytes_give_a_book_or_value_error(changes):
    book = tabrix.Book()
    sheet = book.add_sheet("S")
    sheet.cell(1, 1).set_value_datetime(datetime.datetime(2024, 1, 31))
    sheet.cell(2, 2, "x").style = "s1"
    sheet.set_height_row(3, 5.0)
    data = bytearray(_save_book(book))
    for position, byte in changes:
        data[position % len(data)] = byte
    try:
        back = _restore_book(bytes(data))
    except ValueError:
        return
    back.to_json()


class Report(tabrix.Service):
    def __reduce__(self):
        return str, ("own",)


@pytest.mark.parametrize("part, message", [
    (lambda book: book.get_sheet_index(0), "pickle the Book"),
    (lambda book: book.get_sheet_index(0).cell(1, 1), "pickle the Book"),
    (lambda book: book.get_sheet_index(0).comments[0], "pickle the Book"),
    (lambda book: tabrix.Service(None), "database connection"),
    (lambda book: type("Plain", (tabrix.Service,), {})(None), "cannot pickle"),
])
def test_parts_and_services_refuse(part, message):
    book = tabrix.Book()
    book.add_sheet("S").add_comment(1, 1, "t", "a")
    with pytest.raises(TypeError, match=message):
        pickle.dumps(part(book))


def test_a_service_subclass_pickles_its_own_way():
    assert pickle.loads(pickle.dumps(Report(None))) == "own"


@pytest.fixture
def finder():
    book = tabrix.Book()
    sheet = book.add_sheet("S", "hidden")
    for column, text in enumerate(["", "007", "2024-01-31 13:45:00", "x", "1e400", "-0"], start=1):
        sheet.cell(2, column, text)
    sheet.cell(3, 1)
    sheet.cell(3, 2).set_value_number(math.nan)
    sheet.cell(4, 1, "1").formula = "=A1"
    book.add_sheet("T")
    forms = book.to_dict()["sheets"]
    # The reader takes the bounds of merged ranges as signed 32-bit numbers.
    forms[0]["merge_cells"] = [[3_000_000_000 - 2**32, 4_000_000_000 - 2**32, 1, 65535]]
    return readable.create_finder(forms)


def readable_fields(sheet):
    return (sheet.name, sheet.sheet_state, sheet.merge_cells,
            [(c.row, c.column, c.value, c.formula, c.data_type, c.is_value_empty, c.is_value_numeric,
              c.is_value_integer, c.is_value_datetime, c.is_value_bool) for c in sheet.cells])


def test_finders_and_readable_sheets_pickle(finder):
    assert finder.sheets[0].merge_cells == [(3_000_000_000, 4_000_000_000, 1, 65535)]
    back = pickle.loads(pickle.dumps(finder))
    assert [readable_fields(s) for s in back.sheets] == [readable_fields(s) for s in finder.sheets]
    sheet = pickle.loads(pickle.dumps(finder.sheets[0]))
    assert readable_fields(sheet) == readable_fields(finder.sheets[0])
    assert copy.deepcopy(finder.sheets[1]).name == "T"
