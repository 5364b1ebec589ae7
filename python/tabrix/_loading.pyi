import os
from typing import Any, BinaryIO

from . import Book

__all__ = ["load_book", "_save_book", "_restore_book"]

def load_book(
    source: str | bytes | bytearray | memoryview | dict[str, Any] | os.PathLike[str] | os.PathLike[bytes] | BinaryIO,
) -> Book:
    """A new, writable Book read from a document: its JSON text, its dictionary form, a file of it.

    `source` is the text written by `Book.to_json` (a `str`, or UTF-8 in `bytes`,
    `bytearray` or `memoryview`), the dictionary form of `Book.to_dict`, an
    `os.PathLike` naming a file that holds the text, or a binary file object.
    A `str` is always the text itself, never a path: pass a `pathlib.Path`
    for a file (the error says so of a `str` that ends in `.json` or names
    an existing file). Bytes, from a buffer or a file, may begin with
    UTF-8's byte-order mark, as `json.loads` allows of bytes; a `str` may not. The book has every field of the document, and its `to_json()`
    gives the same text again; nulls come back as empty values (NaN for sizes).
    A string in the document's date-time form (`"2024-01-31T13:45:00"`) is a
    date-time under the data types `"d"` and `"f"` (a formula's cached
    result), and a text under any other.

    Raises `ValueError` for anything that is not such a document, saying where:
    the line and column of a JSON syntax error, or the path of a wrong field
    (`sheets[2].cells[15].row: expected an integer from 0 to 4294967295, found
    a string`). A key that appears twice in an object, at any depth, is
    refused (`...rows: the key "4" appears twice`), and an XLSX workbook is
    named as one: it cannot be loaded. Nothing is built then. Reading
    releases the interpreter lock.

    A file is read in pieces: `OSError` for one that cannot be read
    (`FileNotFoundError`, `IsADirectoryError`), and `MemoryError` for one
    whose contents do not fit in memory, told by its size before a byte is
    read when it has one, or once a device or pipe outgrows memory. On the
    main thread Ctrl-C stops a long read (`/dev/zero`, a stalled pipe) with
    `KeyboardInterrupt`.
    """
def _save_book(book: Book) -> bytes: ...
def _restore_book(data: bytes) -> Book: ...
