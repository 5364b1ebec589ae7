"""write_json writes exactly the bytes of to_json().encode()."""

import io

from hypothesis import given, settings

import tabrix
from random_books import apply, book_edits, random_book


def written(owner):
    file = io.BytesIO()
    tabrix.write_json(owner, file)
    return file.getvalue()


@settings(max_examples=200, deadline=None)
@given(book_edits)
def test_random_books(edits):
    book = random_book(edits)
    assert written(book) == book.to_json().encode()


@settings(max_examples=30, deadline=None)
@given(book_edits)
def test_random_services(edits):
    service = tabrix.Service(None)
    apply(service, service._add_sheet, service._copy_sheet, edits)
    assert written(service) == service.to_json().encode()


def test_sheets_of_many_pieces(tmp_path):
    book = tabrix.Book()
    for name in ("A", "B"):
        sheet = book.add_sheet(name)
        for row in range(1, 50_001):
            sheet.cell(row, row % 5 + 1, f"{name}{row} é😀\n")
            sheet.cell(row, 7).set_value_number(row / 3)
    tabrix.write_json(book, tmp_path / "big.json")
    assert (tmp_path / "big.json").read_bytes() == book.to_json().encode()
