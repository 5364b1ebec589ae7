"""How the package's objects pickle, registered with copyreg so that the
classes keep exactly their own members.

A Book travels as bytes that hold every field of every cell as the model
holds it (NaN and the infinities included); sheets that shared cells through
copy_sheet come back with cells of their own. copy.copy and copy.deepcopy go
the same way, so both give an independent book. A Finder and a ReadableSheet
travel as the dictionary form of their sheets and are read again on arrival.
Parts of a book, and a Service with its database connection, refuse."""

import copyreg

from tabrix import Book, Cell, Comment, Service, Sheet, readable
from tabrix._loading import _restore_book, _save_book

# A readable row or start row beyond this is given as the negative number of
# the same 32 bits: the reader takes signed 32-bit merged-range bounds.
_SIGNED_LIMIT = 2**31


def _reduce_book(book):
    return _restore_book, (_save_book(book),)


def _signed(number):
    return number - 2**32 if number >= _SIGNED_LIMIT else number


def _sheet_form(sheet):
    cells = [
        {
            "row": cell.row,
            "column": cell.column,
            "value": None if cell.is_value_empty else cell.value,
            "formula": cell.formula,
            "data_type": cell.data_type,
        }
        for cell in sheet.cells
    ]
    merges = [[_signed(start_row), _signed(end_row), start_col, end_col]
              for start_row, end_row, start_col, end_col in sheet.merge_cells]
    return {"name": sheet.name, "sheet_state": sheet.sheet_state, "merge_cells": merges, "cells": cells}


def _readable_sheet(form):
    return readable.create_finder([form]).sheets[0]


def _reduce_finder(finder):
    return readable.create_finder, ([_sheet_form(sheet) for sheet in finder.sheets],)


def _reduce_readable_sheet(sheet):
    return _readable_sheet, (_sheet_form(sheet),)


def _refuse_part(part):
    raise TypeError(f"cannot pickle a {type(part).__name__} on its own: pickle the Book that holds it")


def _refuse_service(service):
    raise TypeError(f"cannot pickle '{type(service).__name__}': a Service holds a database connection; "
                    "pickle the Book it made instead")


copyreg.pickle(Book, _reduce_book)
copyreg.pickle(readable.Finder, _reduce_finder)
copyreg.pickle(readable.ReadableSheet, _reduce_readable_sheet)
for _part in (Sheet, Cell, Comment):
    copyreg.pickle(_part, _refuse_part)
copyreg.pickle(Service, _refuse_service)
