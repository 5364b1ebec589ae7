"""Spreadsheet-like report documents in memory, written as compact JSON and searched in parallel."""

import _tabrix
from _tabrix import *  # noqa: F403
from _tabrix import readable
from tabrix import _pickling  # noqa: F401  (registers how the objects pickle)
from tabrix._loading import load_book
from tabrix import _files
from tabrix._files import *  # noqa: F403


def _internal_failure_class() -> type:
    # The extension makes the class on first use and adds it to neither of
    # its modules; a letter reference without a row is the cheapest failure.
    try:
        readable.find_cell_by_letter("", [])
    except BaseException as failure:  # noqa: BLE001
        return type(failure)
    raise ImportError("the extension raised no internal failure")


InternalFailure = _internal_failure_class()
"""Raised when input cannot be read or an internal invariant does not hold; derived from BaseException."""

__all__ = [*_tabrix.__all__, "InternalFailure", "load_book", *_files.__all__]
__version__ = _tabrix.__version__
