import datetime
import os
from typing import Any, Final, Protocol, Self, TypeAlias, final

from typing_extensions import disjoint_base

from . import readable as readable

__all__ = [
    "__version__",
    "Service",
    "Book",
    "Sheet",
    "Cell",
    "Comment",
    "version",
    "column_number_to_letter",
    "get_letter_coordinate",
    "DEFAULT_ROW_HEIGHT",
    "DEFAULT_COLUMN_WIDTH",
    "readable",
    "InternalFailure",
    "write_json",
    "write_xlsx",
    "write_csv",
    "render_html",
    "write_html",
]

__version__: Final[str]
DEFAULT_ROW_HEIGHT: Final[float]
DEFAULT_COLUMN_WIDTH: Final[float]

class InternalFailure(BaseException): ...

def version() -> str: ...
def column_number_to_letter(col: int) -> str: ...
def get_letter_coordinate(row: int, col: int) -> str: ...

@final
class Cell:
    @property
    def row(self) -> int: ...
    @property
    def column(self) -> int: ...
    @property
    def letter(self) -> str: ...
    @property
    def value(self) -> str: ...
    @value.setter
    def value(self, value: str) -> None: ...
    @property
    def formula(self) -> str | None: ...
    @formula.setter
    def formula(self, value: str) -> None: ...
    @property
    def style(self) -> str | None: ...
    @style.setter
    def style(self, value: str) -> None: ...
    @property
    def data_type(self) -> str: ...
    @property
    def hidden_value(self) -> str | None: ...
    @hidden_value.setter
    def hidden_value(self, value: str) -> None: ...
    @property
    def is_formula(self) -> bool: ...
    @property
    def is_value_bool(self) -> bool: ...
    @property
    def is_value_numeric(self) -> bool: ...
    @property
    def is_value_integer(self) -> bool: ...
    @property
    def is_value_datetime(self) -> bool: ...
    @property
    def is_value_empty(self) -> bool: ...
    def set_value_number(self, value: float) -> None: ...
    def set_value_integer(self, value: int) -> None: ...
    def set_value_bool(self, value: bool) -> None: ...
    def set_value_datetime(self, value: datetime.datetime) -> None: ...

@final
class Comment:
    @property
    def author(self) -> str: ...
    @author.setter
    def author(self, val: str) -> None: ...
    @property
    def text(self) -> str: ...
    @text.setter
    def text(self, val: str) -> None: ...
    @property
    def coordinate(self) -> tuple[int, int]: ...
    @property
    def row(self) -> int: ...
    @property
    def column(self) -> int: ...

@final
class Sheet:
    @property
    def name(self) -> str: ...
    @name.setter
    def name(self, name: str) -> None: ...
    @property
    def sheet_state(self) -> str: ...
    @property
    def max_row(self) -> int: ...
    @property
    def max_column(self) -> int: ...
    @property
    def cells(self) -> list[Cell]: ...
    @property
    def merge_cells(self) -> list[tuple[int, int, int, int]]: ...
    @property
    def comments(self) -> list[Comment]: ...
    def set_sheet_state(self, state: str) -> None: ...
    def add_merge_cells(self, start_row: int, end_row: int, start_col: int, end_col: int) -> None: ...
    def add_comment(self, row: int, col: int, text: str, author: str) -> None: ...
    def cell(self, row: int, col: int, value: str | None = None) -> Cell: ...
    def get_value_cell(self, row: int, col: int) -> str: ...
    def delete_cols(self, idx: int, amount: int) -> None: ...
    def delete_rows(self, idx: int, amount: int) -> None: ...
    def set_height_row(self, row_num: int, val: float) -> None: ...
    def set_hidden_row(self, row_num: int, val: bool) -> None: ...
    def set_width_column(self, col_num: int, val: float) -> None: ...
    def set_hidden_column(self, col_num: int, val: bool) -> None: ...
    def get_cells_by_range(
        self,
        start_row: int | None = None,
        end_row: int | None = None,
        start_col: int | None = None,
        end_col: int | None = None,
    ) -> list[Cell]: ...
    def get_height_by_row(self, row_num: int) -> float: ...
    def get_hidden_by_row(self, row_num: int) -> bool: ...
    def get_width_by_column(self, col_num: int) -> float: ...
    def get_hidden_by_column(self, col_num: int) -> bool: ...
    def find_value_by_coords(self, row: int, col: int) -> str | None: ...
    def find_cell_by_regex(self, regex: str) -> Cell | None: ...
    def find_cell_by_str(self, value: str) -> Cell | None: ...
    def find_cell_by_letter(self, letter: str) -> Cell | None: ...
    def find_cells_by_regex(self, regex: str) -> list[Cell]: ...
    def find_cells_by_str(self, value: str) -> list[Cell]: ...
    def find_cells_for_rows_by_regex(self, regex: str, col_stop: int) -> list[Cell]: ...
    def find_cells_for_cols_by_regex(self, regex: str, row_stop: int) -> list[Cell]: ...
    def find_cells_multi_regex(self, before_regex: str, after_regex: str) -> list[Cell]: ...
    def find_cells_between_regex(self, before_regex: str, after_regex: str) -> list[Cell]: ...
    def find_cells_range_rows(self, start_row: int, end_row: int) -> list[Cell]: ...
    def find_cells_range_cols(self, start_col: int, end_col: int) -> list[Cell]: ...

@final
class Book:
    def __init__(self) -> None: ...
    @property
    def sheets(self) -> list[Sheet]: ...
    def add_sheet(self, name: str, sheet_state: str = "visible") -> Sheet: ...
    def copy_sheet(self, sheet: Sheet) -> Sheet: ...
    def get_sheet_index(self, idx: int) -> Sheet | None: ...
    def get_sheet_name(self, name: str) -> Sheet | None: ...
    def to_json(self) -> str: ...
    def to_dict(self) -> dict[str, Any]: ...

@disjoint_base
class Service:
    def __new__(cls, conn_db: Any) -> Self: ...
    @property
    def _conn_db(self) -> Any: ...
    @property
    def _sheets(self) -> list[Sheet]: ...
    def summary_0(self, sheets: list[Any], /, **kwargs: Any) -> Any: ...
    def _fmt_0(self, **kwargs: Any) -> Any: ...
    def _add_sheet(self, name: str, sheet_state: str = "visible") -> Sheet: ...
    def _copy_sheet(self, sheet: Sheet) -> Sheet: ...
    def _get_sheet_index(self, idx: int) -> Sheet | None: ...
    def _get_sheet_name(self, name: str) -> Sheet | None: ...
    def to_json(self) -> str: ...
    def to_dict(self) -> dict[str, Any]: ...

class _BinaryFile(Protocol):
    def write(self, data: bytes, /) -> object: ...

_File: TypeAlias = str | bytes | os.PathLike[str] | os.PathLike[bytes] | _BinaryFile

def write_json(book: Book | Service, file: _File) -> None:
    """Writes the document text of `book`, exactly the bytes of
    ``book.to_json().encode()``, to `file`, in pieces: the whole text is
    never held in memory.

    `book` is a Book or a Service. `file` is a path (``str``, ``bytes`` or
    ``os.PathLike``) or a writable binary file object (anything with a
    ``write`` method taking bytes: ``io.BytesIO``, ``open(path, "wb")``, a web
    framework's response).

    A path gets a new file next to it, which replaces the path only once the
    whole text is written: after a failure the path is as it was and no
    partial file is left. The text is formatted with the interpreter lock
    released, and for a path it is written so too; a file object's ``write``
    is called with the lock held, a few times per megabyte.

    Raises:
        TypeError: `book` is neither a Book nor a Service, or `file` is
            neither a path nor an object with a ``write`` method.
        OSError: the path cannot be written (``IsADirectoryError``,
            ``FileNotFoundError``, ``PermissionError``...), with ``errno``
            and ``filename``.
        RuntimeError: another thread changed the book between two writes to
            a file object, which then holds the first part of the text.
        Exception: whatever the file object's ``write`` raises, unchanged
            (``ValueError`` for a closed file, ``io.UnsupportedOperation``
            for a file opened for reading).
    """

def write_xlsx(book: Book | Service, file: _File) -> None:
    """Writes `book` to `file` as an XLSX workbook that spreadsheet programs
    open: one worksheet per sheet in book order, with its name and state.

    Values keep their kinds: texts as texts, integers and floats as numbers,
    booleans as booleans, date-times as date-time serials (1900 date system)
    shown as ``yyyy-mm-dd hh:mm:ss``; empty cells are left out. A formula is
    written as a formula (a leading ``=`` dropped) with the cell's value as
    its cached result. Merged ranges, comments with their authors, column
    widths, row heights and hidden rows and columns are written too, and a
    cell's style text names a cell style of the workbook ("Normal", and the
    empty text, name the built-in one). Hidden values and data type texts
    have no place in the file.

    What a spreadsheet cannot hold as it is:

    - NaN, the infinities and date-times before 1900-01-01 or after
      9999-12-31 are written as their text forms ('NaN', '1899-12-31 ...').
    - Control characters in texts are written with the spreadsheet's escape
      (``_x0001_``); a text holding such a sequence literally reads back
      unchanged.
    - Sheet names: each of ``[]:*?/\\`` and each control character becomes
      ``_``; the name is cut to 31 characters (UTF-16 units); an apostrophe
      at either end becomes ``_``; an empty name becomes ``Sheet<position>``;
      a name equal, ignoring case, to an earlier one or to the reserved
      "History" gets `` (2)``, `` (3)``, ... (cut to stay within 31).
    - A book whose sheets are all hidden shows its first sheet; a book with
      no sheets gets one empty sheet "Sheet1".
    - Merged ranges are written with their corners in order; one-cell and
      repeated ranges are left out. Comments at one cell are joined into
      one, their texts on separate lines, under the first one's author.
      Row heights are kept within 0 to 409 points and column widths within
      0 to 255.

    `book` is a Book or a Service; `file` is a path or a writable binary file
    object, as for `write_json`. The worksheets are formatted and compressed
    in pieces on the worker pool with the interpreter lock released; memory
    holds a few pieces at a time, and equal books give equal bytes.

    Raises:
        ValueError: before anything is written, when the book holds what no
            spreadsheet file can: a cell, comment or merged range outside
            rows 1 to 1048576 and columns 1 to 16384, or merged ranges that
            overlap.
        TypeError, OSError, RuntimeError, Exception: as for `write_json`.
    """

def write_csv(sheet: Sheet, file: _File, *, bom: bool = False) -> None:
    """Writes `sheet` to `file` as CSV (RFC 4180), in pieces.

    The file holds rows 1 to ``sheet.max_row`` and columns 1 to
    ``sheet.max_column``: each field is the cell's text form (what
    ``sheet.get_value_cell(row, col)`` returns), empty where there is no
    cell. A field holding a comma, a quotation mark, CR or LF is quoted, with
    its quotation marks doubled; every line ends with CRLF. A sheet without
    such rows or columns writes no line. With ``bom=True`` the file starts
    with the UTF-8 byte-order mark, which spreadsheet programs need to read
    it as UTF-8.

    `file` is a path or a writable binary file object, as for
    :func:`write_json`, with the same guarantees (a path is replaced only by
    a complete file), the same errors and the same handling of the
    interpreter lock. A ReadableSheet is not taken.

    Raises:
        TypeError: `sheet` is not a Sheet, `bom` is not a bool, or `file` is
            neither a path nor an object with a ``write`` method.
        OSError, RuntimeError: as for :func:`write_json`.
    """

def render_html(book_or_sheet: Book | Service | Sheet) -> str:
    """A self-contained page of HTML that shows a book (every sheet) or one
    sheet: its style inline, no script, nothing fetched from elsewhere.

    Each sheet gets its name as a heading and a table of rows 1 to
    ``max_row`` and columns 1 to ``max_column``, under column letters and
    beside row numbers. Hidden rows and columns are left out. Row heights
    are given in ``pt`` and column widths in ``ch`` (the width of a digit,
    as spreadsheets count column widths); a negative or non-finite size is
    left to the browser. A merged range is one cell spanning its shown rows
    and columns (``rowspan``/``colspan``), clipped to the table, showing the
    cell at its first shown row and column; a range that overlaps one listed
    before it is left out. A comment is the cell's ``title`` (shown on
    hover) as ``"author: text"``, and the cell's corner is marked. A cell's
    style name becomes the CSS class ``"s-"`` + the name, every byte other
    than an ASCII letter, digit or ``-`` written as ``_`` and two hex digits
    (``"Title 1"`` gives ``s-Title_201``). Numbers and date-times are aligned
    right. Every text (cells, sheet names, comments, authors, style names)
    is escaped, so none of it can add markup or run a script.

    The page is made with the interpreter lock released.

    Raises:
        TypeError: `book_or_sheet` is not a Book, a Service or a Sheet.
    """

def write_html(book: Book | Service | Sheet, file: _File) -> None:
    """Writes the page of :func:`render_html` as UTF-8 to `file`, in pieces.

    `file` is a path or a writable binary file object, as for
    :func:`write_json`, with the same guarantees, errors and handling of the
    interpreter lock.

    Raises:
        TypeError: `book` is not a Book, a Service or a Sheet, or `file` is
            neither a path nor an object with a ``write`` method.
        OSError, RuntimeError: as for :func:`write_json`.
    """
