"""Spreadsheet-like report documents in memory.

A `Book` holds named `Sheet`s; a sheet holds typed `Cell`s, merged ranges,
`Comment`s, row heights and column widths. A book is written as compact JSON
(`Book.to_json`) or as the equivalent dictionary (`Book.to_dict`), whose
sheets `tabrix.readable` reads back into read-only views for searching.

Rows and columns count from 1 (column 1 is "A"), but 0 is accepted
everywhere. Rows are unsigned 32-bit numbers (0 to 4294967295), columns
unsigned 16-bit numbers (0 to 65535): a negative number or one beyond that
range raises `OverflowError`, a value that is not an integer `TypeError`.

Every object that shows a book's sheet, cell or comment is a live view, never
a copy: two calls that return the same cell give two different objects
(`is` and `==` are both false) that read and change the same cell.
"""

import _tabrix
from _tabrix import *  # noqa: F403
from tabrix import _data, _files, _number_format, _pickling, _reading  # noqa: F401  (_pickling registers pickling)
from tabrix._data import *  # noqa: F403
from tabrix._errors import InternalFailure
from tabrix._files import *  # noqa: F403
from tabrix._loading import load_book
from tabrix._reading import *  # noqa: F403
from tabrix._styles import SheetLook, Style, Stylesheet

__all__ = [*_tabrix.__all__, "InternalFailure", "load_book", *_files.__all__, "format_value", "Stylesheet", "Style",
           "SheetLook", *_reading.__all__, *_data.__all__]
__version__ = _tabrix.__version__


def format_value(value, number_format):
    # Documented in __init__.pyi.
    return _number_format.show(value, number_format)[0]
