"""to_json beyond the exact bytes: the order of dimension entries."""

from __future__ import annotations

import json

import tabrix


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
