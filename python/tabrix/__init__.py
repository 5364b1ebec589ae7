"""Spreadsheet-like report documents in memory, written as compact JSON and searched in parallel."""

import _tabrix
from _tabrix import *  # noqa: F403
from _tabrix import readable

__all__ = list(_tabrix.__all__)
__version__ = _tabrix.__version__
