"""Reads by coordinate (get_value_cell, find_value_by_coords, Cell.value) of
Sheet and ReadableSheet: their common call takes a quick path of its own,
which must find the same cells and give the same texts as the rest."""

import pytest
from hypothesis import given

import tabrix
from random_books import apply, book_edits, random_book
from tabrix.readable import create_finder


def reader(owner):
    """Both reads of a value by coordinate: (row, col) -> the text, or None without a cell."""
    def read(row, col):
        text, found = owner.get_value_cell(row, col), owner.find_value_by_coords(row, col)
        assert text == ("" if found is None else found)
        return found
    return read


def readers(sheet):
    return {"Sheet": reader(sheet), "ReadableSheet": reader(create_finder([sheet]).get_sheet_index(0))}


# A character outside ASCII at each place of texts of each length, so that
# every word and every tail byte of the ASCII check meets one.
TEXTS = [""] + [
    "".join(wide if i == at else "ab"[i % 2] for i in range(length))
    for length in range(1, 40)
    for wide in ("é", "€", "😀")
    for at in (None, *range(length))
]


def test_texts_read_back_as_written():
    book = tabrix.Book()
    sheet = book.add_sheet("S")
    placed = {}
    for i, text in enumerate(TEXTS):
        at = (i // 50 + 1, i % 50 + 1)
        sheet.cell(*at, text)
        placed[at] = text
    for name, read in readers(sheet).items():
        wrong = {at: read(*at) for at, text in placed.items() if read(*at) != text}
        assert not wrong, name
    assert {(c.row, c.column): c.value for c in sheet.cells} == placed


@pytest.mark.parametrize("columns", [
    [1, 2, 3, 4],            # one unbroken run
    [2, 3, 5, 6, 7],         # a hole: the guess from the first column falls short
    [5, 9, 10, 40, 65535],   # sparse
    [7],                     # a single cell
    list(range(1, 100, 3)),  # longer than a few words, all holes
])
def test_cells_found_in_rows_of_every_shape(columns):
    book = tabrix.Book()
    sheet = book.add_sheet("S")
    for column in columns:
        sheet.cell(3, column, f"c{column}")
    probes = {c + d for c in columns for d in (-1, 0, 1)} | {0, 1, 65535}
    for name, read in readers(sheet).items():
        for column in sorted(probes & set(range(65536))):
            expected = f"c{column}" if column in columns else None
            assert read(3, column) == expected, (name, column)
        assert read(2, columns[0]) is None and read(4, columns[0]) is None


@given(book_edits)
def test_random_books_read_by_coordinate_as_listed(edits):
    # Rows changed by copies and deletions, texts of every kind.
    for sheet in random_book(edits).sheets:
        listed = {(c.row, c.column): c.value for c in sheet.cells}
        probes = {(r, c + d) for r, c in listed for d in (-1, 0, 1) if 0 <= c + d < 65536}
        read = reader(sheet)
        assert {at: read(*at) for at in probes if read(*at) is not None} == listed


@given(book_edits)
def test_reads_between_edits_see_every_change(edits):
    # The row read last is kept from one read to the next: each edit that
    # adds, drops or moves rows must show in the read after it.
    book = tabrix.Book()
    for edit in edits:
        apply(book, book.add_sheet, book.copy_sheet, [edit], book.sheets)
        for sheet in book.sheets:
            listed = {(c.row, c.column): c.value for c in sheet.cells}
            read = reader(sheet)
            assert {at: read(*at) for at in listed} == listed
            assert all(read(row + 1, column) is None
                       for row, column in listed if row + 1 < 2**32 and (row + 1, column) not in listed)


def test_a_row_read_before_the_rows_move_is_found_where_it_went():
    sheet = tabrix.Book().add_sheet("S")
    sheet.cell(5, 1, "5")
    assert sheet.get_value_cell(5, 1) == "5"
    for row in range(6, 5000):  # the table of rows grows, and moves every row
        sheet.cell(row, 1, str(row))
    assert sheet.get_value_cell(5, 1) == "5"
    assert sheet.get_value_cell(7, 1) == "7"
    sheet.delete_rows(1, 2)  # row 9 is now row 7
    assert sheet.get_value_cell(7, 1) == "9"
    sheet.cell(7, 3, "wide")
    sheet.delete_cols(1, 1)  # drops every row but 7
    assert (sheet.get_value_cell(7, 2), sheet.get_value_cell(8, 1)) == ("wide", "")
