import dataclasses
import datetime
import decimal
import os
from collections.abc import Iterable, Mapping, Sequence
from typing import Any, Final, Protocol, Self, TypeAlias, final

from typing_extensions import disjoint_base

from . import readable as readable
from ._loading import load_book as load_book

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
    "load_book",
    "write_json",
    "write_xlsx",
    "write_csv",
    "render_html",
    "write_html",
    "format_value",
    "Stylesheet",
    "Style",
    "SheetLook",
    "read_xlsx",
    "read_xlsx_finder",
    "put_rows",
    "put",
    "put_table",
    "to_arrow",
    "ArrowTable",
]

__version__: Final[str]
"""The version of tabrix, for example `"0.9.4"`; the same text as `version()`."""

DEFAULT_ROW_HEIGHT: Final[float]
"""20.0: the height of every row that has no height of its own."""

DEFAULT_COLUMN_WIDTH: Final[float]
"""22.5: the width of every column that has no width of its own."""

class InternalFailure(BaseException):
    """Raised when input cannot be read or an internal rule does not hold.

    Ordinary input reaches it in three places:

    - a letter reference without a row or a column part
      (`Sheet.find_cell_by_letter("B")`);
    - a sheet that `tabrix.readable.Finder` cannot read (a dictionary
      without its `"cells"` key, a `merge_cells` entry that is not four
      integers);
    - a sheet-name pattern that the regex engine refuses
      (`Finder.find_sheet_by_regex("(")`).

    It derives from `BaseException`, not from `Exception`, so that a broad
    `except Exception` does not hide it: catch it by name. In the three
    cases above nothing has been changed when it is raised.

    Examples
    --------
    >>> import tabrix
    >>> sheet = tabrix.Book().add_sheet("Data")
    >>> try:
    ...     sheet.find_cell_by_letter("B")
    ... except tabrix.InternalFailure as failure:
    ...     error = ValueError(str(failure))
    >>> isinstance(error, ValueError)
    True
    """

def version() -> str:
    """The version of tabrix, the same text as `__version__`.

    Returns
    -------
    str
        The version, for example `"0.9.4"`.
    """

def column_number_to_letter(col: int) -> str:
    """The letters of a column number, as a spreadsheet names columns.

    Parameters
    ----------
    col : int
        The column, 0 to 65535.

    Returns
    -------
    str
        `"A"` for 1, `"Z"` for 26, `"AA"` for 27, `"XFD"` for 16384; the
        empty text for 0.

    Raises
    ------
    TypeError
        `col` is not an integer.
    OverflowError
        `col` is negative or above 65535.

    Examples
    --------
    >>> import tabrix
    >>> tabrix.column_number_to_letter(28)
    'AB'
    """

def get_letter_coordinate(row: int, col: int) -> str:
    """The A1-style text of a coordinate: the column letters, then the row.

    Parameters
    ----------
    row : int
        The row, 0 to 4294967295; written in decimal.
    col : int
        The column, 0 to 65535; column 0 has no letters.

    Returns
    -------
    str
        For example `"B3"` for row 3, column 2, and `"7"` for row 7,
        column 0. No `$` markers are written.

    Raises
    ------
    TypeError
        An argument is not an integer.
    OverflowError
        An argument is out of its range; `row` is checked first.

    Examples
    --------
    >>> import tabrix
    >>> tabrix.get_letter_coordinate(3, 2)
    'B3'
    """

@final
class Cell:
    """One cell of a sheet: its coordinate, typed value, formula and extras.

    A `Cell` is a live view of the sheet's own cell, handed out by
    `Sheet.cell`, `Sheet.cells`, `Sheet.get_cells_by_range` and the searches
    of `Sheet`; it cannot be created directly (`TypeError`). A change made
    through it shows in the sheet, its searches and its JSON at once.

    The value is one of six kinds, each with a data type code and a text
    form (what `value` reads):

    | kind | set by | `data_type` | text form |
    |---|---|---|---|
    | empty | `value = ""` | `"General"` | `""` |
    | text | `value = "abc"` | `"s"` | the text |
    | number (64-bit float) | `set_value_number(2.5)` | `"n"` | `"2.5"`, `"1"` for 1.0, `"NaN"`, `"inf"` |
    | integer (signed 32-bit) | `set_value_integer(42)` | `"n"` | `"42"` |
    | boolean | `set_value_bool(True)` | `"b"` | `"true"`, `"false"` |
    | date-time (naive) | `set_value_datetime(...)` | `"d"` | `"2024-01-31 13:45:00"` |

    Setting a value removes the formula; setting a formula sets the data type
    `"f"` and keeps the value as the formula's last result.

    A cell that row or column deletion removed from its sheet stays usable
    through the objects that still show it, with its old coordinate, but no
    longer belongs to any sheet. The representation is
    `Cell, Coords: Coordinate { row: 3, column: 2 }`. A cell does not pickle
    on its own (`TypeError`): pickle the book.
    """

    @property
    def row(self) -> int:
        """The cell's row (read-only; row deletion moves it)."""
    @property
    def column(self) -> int:
        """The cell's column (read-only; column deletion moves it)."""
    @property
    def letter(self) -> str:
        """The cell's A1-style coordinate, such as `"B3"` (read-only)."""
    @property
    def value(self) -> str:
        """The text form of the value; assigning a text types it by inference.

        Reading gives the text form of the value's kind (see the class
        notes): numbers in their shortest form without exponent (`"0.1"`,
        `"1000000000000000000000"`), booleans as `"true"`/`"false"`,
        date-times as `"YYYY-MM-DD HH:MM:SS"` with `.fff`, `.ffffff` or
        `.fffffffff` when there is a fraction, the empty value as `""`.

        Assigning a `str` gives the cell the value the text denotes, removes
        its formula and sets `data_type`, by the first rule that applies:

        1. `""`: the empty value (`"General"`).
        2. `"true"` or `"false"` in any letter case: a boolean (`"b"`).
        3. An optional sign and digits, within -2147483648..2147483647: an
           integer (`"n"`); `"007"` is 7.
        4. A decimal number such as `"4.5"`, `".5"`, `"1e3"`, `"2147483648"`,
           `"inf"` or `"nan"`: a number (`"n"`). No spaces, no `","`, no
           `"_"`, no hexadecimal.
        5. `"YYYY-MM-DD HH:MM:SS"`, a valid date and time with nothing after
           the seconds: a date-time (`"d"`).
        6. Anything else: the text itself, untrimmed (`"s"`); `" 42"` stays
           a text.

        Raises
        ------
        TypeError
            The assigned value is not a `str` (`None` and numbers included).

        Examples
        --------
        >>> import tabrix
        >>> cell = tabrix.Book().add_sheet("S").cell(1, 1)
        >>> cell.value = "12.0"
        >>> cell.value, cell.data_type, cell.is_value_numeric
        ('12', 'n', True)
        """
    @value.setter
    def value(self, value: str) -> None: ...
    @property
    def formula(self) -> str | None:
        """The formula text, or `None`; assigning one sets `data_type` to `"f"`.

        The formula is stored as given (with or without a leading `"="`) and
        never evaluated; the cell's value stays as it was and serves as the
        formula's result. Setting a value removes the formula again.

        Raises
        ------
        TypeError
            The assigned value is not a `str`.
        """
    @formula.setter
    def formula(self, value: str) -> None: ...
    @property
    def style(self) -> str | None:
        """The name of the cell's style, or `None`; any text, never interpreted.

        Written to the JSON as `"style_id"`. Once set it can be replaced but
        not removed. Cells of read-back sheets have none.

        Raises
        ------
        TypeError
            The assigned value is not a `str`.
        """
    @style.setter
    def style(self, value: str) -> None: ...
    @property
    def data_type(self) -> str:
        """The data type code (read-only).

        `"General"` (empty), `"s"` (text), `"n"` (number or integer), `"b"`
        (boolean), `"d"` (date-time) or `"f"` (formula). It follows the value
        and the formula, except that `Sheet.cell(row, col)` without a value
        sets `"s"` and leaves the value alone.
        """
    @property
    def hidden_value(self) -> str | None:
        """A further text carried with the cell, or `None`; never interpreted.

        Written to the JSON as `"hidden_value"` and not shown by any view.
        Once set it can be replaced but not removed.

        Raises
        ------
        TypeError
            The assigned value is not a `str`.
        """
    @hidden_value.setter
    def hidden_value(self, value: str) -> None: ...
    @property
    def is_formula(self) -> bool:
        """Whether the cell has a formula and its data type is `"f"`."""
    @property
    def is_value_bool(self) -> bool:
        """Whether the value is a boolean."""
    @property
    def is_value_numeric(self) -> bool:
        """Whether the value is a number (a float); `False` for an integer."""
    @property
    def is_value_integer(self) -> bool:
        """Whether the value is an integer; `False` for a number such as 3.0."""
    @property
    def is_value_datetime(self) -> bool:
        """Whether the value is a date-time."""
    @property
    def is_value_empty(self) -> bool:
        """Whether the value is empty (its text form is `""`)."""
    def set_value_number(self, value: float) -> None:
        """Make the value a 64-bit float, stored exactly; data type `"n"`.

        NaN and the infinities are kept (their text forms are `"NaN"`,
        `"inf"` and `"-inf"`; the JSON writes them as `null`). The formula
        is removed.

        Parameters
        ----------
        value : float
            A float, or anything `float()` accepts without parsing a text
            (an `int`, a `bool`).

        Raises
        ------
        TypeError
            `value` cannot be converted to a float (a `str` included).
        """
    def set_value_integer(self, value: int) -> None:
        """Make the value a signed 32-bit integer; data type `"n"`.

        The formula is removed.

        Parameters
        ----------
        value : int
            -2147483648 to 2147483647; `True` counts as 1.

        Raises
        ------
        TypeError
            `value` is not an integer (a float included).
        OverflowError
            `value` is out of the signed 32-bit range.
        """
    def set_value_bool(self, value: bool) -> None:
        """Make the value a boolean; data type `"b"`.

        The formula is removed.

        Parameters
        ----------
        value : bool
            `True` or `False` (a NumPy boolean is accepted too).

        Raises
        ------
        TypeError
            `value` is not a boolean; `1` and `0` are refused.
        """
    def set_value_datetime(self, value: datetime.datetime) -> None:
        """Make the value a date-time; data type `"d"`.

        The date-time is naive: year, month, day, hour, minute, second and
        microsecond are kept, `fold` is ignored. The formula is removed.

        Parameters
        ----------
        value : datetime.datetime
            A date-time without `tzinfo`.

        Raises
        ------
        TypeError
            `value` is not a `datetime.datetime` (a `datetime.date` is
            refused) or carries a time zone.

        Examples
        --------
        >>> import datetime, tabrix
        >>> cell = tabrix.Book().add_sheet("S").cell(1, 1)
        >>> cell.set_value_datetime(datetime.datetime(2024, 1, 31, 13, 45, 0, 250000))
        >>> cell.value, cell.data_type
        ('2024-01-31 13:45:00.250', 'd')
        """

@final
class Comment:
    """A note with an author, attached to a coordinate of a sheet.

    Handed out by `Sheet.comments` as a live view of the sheet's comment;
    it cannot be created directly (`TypeError`). A comment needs no cell at
    its coordinate, and a coordinate may carry several comments. A comment
    does not pickle on its own (`TypeError`): pickle the book.
    """

    @property
    def author(self) -> str:
        """Who wrote the comment; assign a `str` to change it (`TypeError` otherwise)."""
    @author.setter
    def author(self, val: str) -> None: ...
    @property
    def text(self) -> str:
        """The comment itself; assign a `str` to change it (`TypeError` otherwise)."""
    @text.setter
    def text(self, val: str) -> None: ...
    @property
    def coordinate(self) -> tuple[int, int]:
        """The commented coordinate as a `(row, column)` tuple (read-only)."""
    @property
    def row(self) -> int:
        """The commented row (read-only; row deletion leaves it unchanged)."""
    @property
    def column(self) -> int:
        """The commented column (read-only; column deletion leaves it unchanged)."""

@final
class Sheet:
    """One sheet of a book: a name, a state, cells and their layout.

    A `Sheet` is a live view of the book's own sheet, handed out by
    `Book.add_sheet`, `Book.copy_sheet`, `Book.get_sheet_index`,
    `Book.get_sheet_name` and `Book.sheets` (and their `Service`
    counterparts); it cannot be created directly (`TypeError`). Several
    objects may show the same sheet; a change through one is seen through
    all and in the book's JSON.

    Cells are listed and searched in sheet order: by row, then by column.
    Every member keeps the interpreter lock for the whole call, the searches
    included (they still spread their work over the worker pool); to search
    while other Python threads run, read the book back through
    `tabrix.readable` and search the `ReadableSheet`. On the main thread,
    Ctrl-C stops a long search with `KeyboardInterrupt`.

    The representation is `Sheet (Totals) cells: 12`: the name and the
    number of cells. A sheet does not pickle on its own (`TypeError`):
    pickle the book.
    """

    @property
    def name(self) -> str:
        """The sheet's name; assign a `str` to rename it.

        Any text is accepted, the empty text and a name another sheet
        already has included.

        Raises
        ------
        TypeError
            The assigned value is not a `str`.
        """
    @name.setter
    def name(self, name: str) -> None: ...
    @property
    def sheet_state(self) -> str:
        """The sheet's state text, `"visible"` unless set (read-only; see `set_sheet_state`)."""
    @property
    def max_row(self) -> int:
        """The largest row of any cell, empty cells included; 0 without cells."""
    @property
    def max_column(self) -> int:
        """The largest column of any cell, empty cells included; 0 without cells."""
    @property
    def cells(self) -> list[Cell]:
        """Every cell of the sheet, by row and then by column, in a new list.

        Empty cells are included. Changing the list changes nothing in the
        sheet; changing a cell in it changes the sheet's cell.
        """
    @property
    def merge_cells(self) -> list[tuple[int, int, int, int]]:
        """The merged ranges as `(start_row, end_row, start_col, end_col)` tuples, in the order added."""
    @property
    def comments(self) -> list[Comment]:
        """The comments, in the order added, as live `Comment` views."""
    def set_sheet_state(self, state: str) -> None:
        """Set the sheet's state text.

        Any text is stored. `"visible"` is the default; spreadsheet files
        also know `"hidden"` and `"veryHidden"`.

        Raises
        ------
        TypeError
            `state` is not a `str`.
        """
    def add_merge_cells(self, start_row: int, end_row: int, start_col: int, end_col: int) -> None:
        """Record a merged range; note the order: both rows, then both columns.

        The range is stored as given: nothing is compared with the cells or
        with other ranges, so overlapping, repeated and inverted ranges are
        all kept, in the order added. Ranges cannot be removed, and row or
        column deletion leaves them unchanged.

        Parameters
        ----------
        start_row, end_row : int
            First and last row, 0 to 4294967295.
        start_col, end_col : int
            First and last column, 0 to 65535.

        Raises
        ------
        TypeError, OverflowError
            An argument is not an integer, or out of its range.
        """
    def add_comment(self, row: int, col: int, text: str, author: str) -> None:
        """Attach a comment to a coordinate; note the order: text, then author.

        The comment is added after the existing ones; a comment already at
        the coordinate stays. No cell is created, and row or column deletion
        leaves the comment's coordinate unchanged.

        Parameters
        ----------
        row : int
            The row, 0 to 4294967295.
        col : int
            The column, 0 to 65535.
        text : str
            The comment.
        author : str
            Who wrote it.

        Raises
        ------
        TypeError, OverflowError
            An argument has the wrong type, or a coordinate is out of range.
        """
    def cell(self, row: int, col: int, value: str | None = None) -> Cell:
        """The cell at a coordinate, created if missing, with a value typed from text.

        With `value`, the cell takes the value that the text denotes (the
        inference rules of `Cell.value`: `"42"` an integer, `"4.5"` a number,
        `"true"` a boolean, `"2024-01-31 13:45:00"` a date-time, `""` the
        empty value, anything else a text) and loses its formula.

        Without `value` (or with `None`), a missing cell is created empty and
        the cell's data type becomes `"s"`, while its value, formula and
        style stay: calling `cell(r, c)` on a number cell only changes its
        data type.

        Parameters
        ----------
        row : int
            The row, 0 to 4294967295.
        col : int
            The column, 0 to 65535.
        value : str or None
            The value as text. Numbers, booleans and date-times are refused
            here; use the `Cell.set_value_...` methods for them.

        Returns
        -------
        Cell
            A live view of the sheet's cell.

        Raises
        ------
        TypeError
            `value` is neither a `str` nor `None`, or a coordinate is not an
            integer; nothing is created.
        OverflowError
            A coordinate is out of range; nothing is created.

        Examples
        --------
        >>> import tabrix
        >>> sheet = tabrix.Book().add_sheet("Data")
        >>> [(c.value, c.data_type) for c in (sheet.cell(1, 1, "42"), sheet.cell(1, 2, "x"), sheet.cell(1, 3))]
        [('42', 'n'), ('x', 's'), ('', 's')]
        """
    def get_value_cell(self, row: int, col: int) -> str:
        """The text form of the value at a coordinate, `""` when there is no cell.

        Never creates a cell. An empty cell and a missing one both give `""`;
        `find_value_by_coords` tells them apart.

        Raises
        ------
        TypeError, OverflowError
            A coordinate is not an integer, or out of range.
        """
    def delete_cols(self, idx: int, amount: int) -> None:
        """Delete `amount` columns from column `idx` on, closing the gap.

        The cells in columns `idx` to `idx + amount - 1` leave the sheet;
        the cells right of them move left by `amount`, and `Cell` objects
        over them follow. `Cell` objects over removed cells keep their old
        coordinate and value but no longer belong to the sheet.

        Only cells move: merged ranges, comments and column widths keep the
        column numbers they had. In a sheet made by `Book.copy_sheet`, or copied
        from, only this sheet changes: the other copies keep every cell in
        place, and the cells that moved here are no longer shared with them.

        Parameters
        ----------
        idx : int
            The first column to delete, 0 to 65535.
        amount : int
            How many columns; 0 changes nothing.

        Raises
        ------
        TypeError, OverflowError
            An argument is not an integer, or out of its range.
        """
    def delete_rows(self, idx: int, amount: int) -> None:
        """Delete `amount` rows from row `idx` on, closing the gap.

        The cells in rows `idx` to `idx + amount - 1` leave the sheet; the
        cells below them move up by `amount`, and `Cell` objects over them
        follow. `Cell` objects over removed cells keep their old coordinate
        and value but no longer belong to the sheet.

        Only cells move: merged ranges, comments and row heights keep the
        row numbers they had. In a sheet made by `Book.copy_sheet`, or copied
        from, only this sheet changes: the other copies keep every cell in
        place, and the cells that moved here are no longer shared with them.

        Parameters
        ----------
        idx : int
            The first row to delete, 0 to 4294967295.
        amount : int
            How many rows; 0 changes nothing.

        Raises
        ------
        TypeError, OverflowError
            An argument is not an integer, or out of its range.

        Examples
        --------
        >>> import tabrix
        >>> sheet = tabrix.Book().add_sheet("S")
        >>> for row in range(1, 6):
        ...     _ = sheet.cell(row, 1, f"r{row}")
        >>> sheet.delete_rows(2, 2)
        >>> [cell.value for cell in sheet.cells], sheet.max_row
        (['r1', 'r4', 'r5'], 3)
        """
    def set_height_row(self, row_num: int, val: float) -> None:
        """Set a row's height.

        Any float is stored as given (0, negative values and NaN included).

        Raises
        ------
        TypeError, OverflowError
            `row_num` is not an integer or out of range, or `val` is not a
            number.
        """
    def set_hidden_row(self, row_num: int, val: bool) -> None:
        """Hide or show a row; its height stays (20.0 unless set).

        Raises
        ------
        TypeError
            `val` is not a `bool` (`1` and `0` are refused).
        OverflowError
            `row_num` is out of range.
        """
    def set_width_column(self, col_num: int, val: float) -> None:
        """Set a column's width.

        Any float is stored as given (0, negative values and NaN included).

        Raises
        ------
        TypeError, OverflowError
            `col_num` is not an integer or out of range, or `val` is not a
            number.
        """
    def set_hidden_column(self, col_num: int, val: bool) -> None:
        """Hide or show a column; its width stays (22.5 unless set).

        Raises
        ------
        TypeError
            `val` is not a `bool` (`1` and `0` are refused).
        OverflowError
            `col_num` is out of range.
        """
    def get_cells_by_range(
        self,
        start_row: int | None = None,
        end_row: int | None = None,
        start_col: int | None = None,
        end_col: int | None = None,
    ) -> list[Cell]:
        """The cells inside a rectangle, all four bounds included, in sheet order.

        A bound left out (or `None`) takes its default: rows 1 to 1048576,
        columns 1 to 16384. So with the defaults, cells in row 0 or column 0
        are left out; give explicit bounds to include them. A start above its
        end gives an empty list.

        Raises
        ------
        TypeError, OverflowError
            A bound is not an integer, or out of range.
        """
    def get_height_by_row(self, row_num: int) -> float:
        """A row's height, `DEFAULT_ROW_HEIGHT` (20.0) when none was set."""
    def get_hidden_by_row(self, row_num: int) -> bool:
        """Whether a row is hidden; `False` unless set."""
    def get_width_by_column(self, col_num: int) -> float:
        """A column's width, `DEFAULT_COLUMN_WIDTH` (22.5) when none was set."""
    def get_hidden_by_column(self, col_num: int) -> bool:
        """Whether a column is hidden; `False` unless set."""
    def find_value_by_coords(self, row: int, col: int) -> str | None:
        """The text form of the value at a coordinate, or `None` when there is no cell.

        Unlike `get_value_cell`, an empty cell gives `""` and a missing one
        `None`.
        """
    def find_cell_by_regex(self, regex: str) -> Cell | None:
        """The first cell, in sheet order, whose text contains `regex` literally.

        `regex` is plain text, not a pattern: `"a.c"` matches `"xa.cy"` but
        not `"abc"`; the match is case-sensitive, and `""` matches every
        cell. See `tabrix.readable.find_cell_by_regex`.

        Raises
        ------
        RuntimeError
            `regex` is too long for the regex engine.
        """
    def find_cell_by_str(self, value: str) -> Cell | None:
        """The first cell, in sheet order, whose text equals `value` once both are trimmed.

        White space is stripped from both ends of each; the comparison is
        case-sensitive. See `tabrix.readable.find_cell_by_str`.
        """
    def find_cell_by_letter(self, letter: str) -> Cell | None:
        """The cell at an A1-style reference such as `"B3"`, `"b3"` or `"$B$3"`, or `None`.

        Text after the reference is ignored (`"B3:C4"` reads as `"B3"`).

        Raises
        ------
        InternalFailure
            `letter` does not start with a column and a row (`"B"`, `"3"`,
            `" B3"`).
        """
    def find_cells_by_regex(self, regex: str) -> list[Cell]:
        """Every cell whose text contains `regex` literally, in sheet order.

        Raises
        ------
        RuntimeError
            `regex` is too long for the regex engine.
        """
    def find_cells_by_str(self, value: str) -> list[Cell]:
        """Every cell whose text equals `value` once both are trimmed, in sheet order.

        An empty or blank `value` finds the empty and blank cells.
        """
    def find_cells_for_rows_by_regex(self, regex: str, col_stop: int) -> list[Cell]:
        """Every cell in columns up to `col_stop` whose text contains `regex`, in sheet order.

        Raises
        ------
        RuntimeError
            `regex` is too long for the regex engine.
        """
    def find_cells_for_cols_by_regex(self, regex: str, row_stop: int) -> list[Cell]:
        """Every cell in rows up to `row_stop` whose text contains `regex`, in sheet order.

        Raises
        ------
        RuntimeError
            `regex` is too long for the regex engine.
        """
    def find_cells_multi_regex(self, before_regex: str, after_regex: str) -> list[Cell]:
        """The marker cells: opening ones containing `before_regex`, closing ones containing `after_regex`.

        Cells are scanned in sheet order: a cell containing `before_regex`
        opens, the next one containing `after_regex` closes, and so on. See
        `tabrix.readable.find_cells_multi_regex`.

        Raises
        ------
        RuntimeError
            A pattern is too long for the regex engine.
        """
    def find_cells_between_regex(self, before_regex: str, after_regex: str) -> list[Cell]:
        """Every cell in the rows from the first opening marker to the first closing one.

        Both marker rows are included; with no closing marker, every row from
        the opening one down. See `tabrix.readable.find_cells_between_regex`.

        Raises
        ------
        RuntimeError
            A pattern is too long for the regex engine.
        """
    def find_cells_range_rows(self, start_row: int, end_row: int) -> list[Cell]:
        """Every cell in rows `start_row` to `end_row`, both included, in sheet order."""
    def find_cells_range_cols(self, start_col: int, end_col: int) -> list[Cell]:
        """Every cell in columns `start_col` to `end_col`, both included, in sheet order."""

@final
class Book:
    """A report document: an ordered list of sheets.

    Sheets are added at the end and never removed or reordered. Names need
    not be unique. The representation is `Book, sheets: 2`.

    A book pickles with every field it holds, NaN and the infinities
    included; `copy.copy` and `copy.deepcopy` give an independent book the
    same way. Sheets that shared cells through `copy_sheet` come back with
    cells of their own. `tabrix.load_book` reads a book back from its JSON.

    Examples
    --------
    >>> import tabrix
    >>> book = tabrix.Book()
    >>> sheet = book.add_sheet("Data")
    >>> _ = sheet.cell(1, 1, "42")
    >>> book.to_json()
    '{"sheets":[{"name":"Data","sheet_state":"visible","merge_cells":[],"cells":[{"row":1,"column":1,"value":42,"data_type":"n"}],"row_dimensions":{"default_height":20.0},"column_dimensions":{"default_width":22.5},"comments":[]}]}'
    """

    def __init__(self) -> None:
        """A new book without sheets."""
    @property
    def sheets(self) -> list[Sheet]:
        """The sheets in book order, in a new list of live `Sheet` views."""
    def add_sheet(self, name: str, sheet_state: str = "visible") -> Sheet:
        """Append a new, empty sheet.

        Parameters
        ----------
        name : str
            Any text; another sheet may already have it.
        sheet_state : str
            The state text, `"visible"` by default (`None` is refused).

        Returns
        -------
        Sheet
            The new sheet.

        Raises
        ------
        TypeError
            An argument is not a `str`.
        """
    def copy_sheet(self, sheet: Sheet) -> Sheet:
        """Append a copy of a sheet of this book or of another one.

        The copy is named `"Sheet N"`, N being its 1-based position in this
        book, whatever the source is called. It gets its own state, merged
        ranges, row heights and column widths, but shares the cells and the
        comments with the source: changing such a cell (through a `Cell`
        object) shows in both sheets. Cells created later concern one sheet
        only, and so does a row or column deletion: the cells it moves stop
        being shared.

        Parameters
        ----------
        sheet : Sheet
            The source; a `ReadableSheet` or a dictionary is refused.

        Returns
        -------
        Sheet
            The copy.

        Raises
        ------
        TypeError
            `sheet` is not a `Sheet`.
        """
    def get_sheet_index(self, idx: int) -> Sheet | None:
        """The sheet at a 0-based position, or `None`.

        Negative positions do not count from the end: they give `None`.

        Raises
        ------
        TypeError
            `idx` is not an integer.
        OverflowError
            `idx` does not fit in a signed 32-bit integer.
        """
    def get_sheet_name(self, name: str) -> Sheet | None:
        """The first sheet whose name equals `name` exactly, or `None`.

        The comparison is case-sensitive and untrimmed.
        """
    def to_json(self) -> str:
        """The book as compact JSON text.

        No white space, keys in a fixed order, cells by row and then column,
        absent formulas, styles and hidden values left out, NaN and the
        infinities written as `null`, date-times as `"2024-01-31T13:45:00"`.
        The JSON Schema in the docs describes the format. The text is one
        moment of the book: it is written with the interpreter lock held, on
        the worker pool for a large book.

        Raises
        ------
        ValueError
            A value cannot be written; the message begins
            `"Failed to convert in JSON: "`.
        """
    def to_dict(self) -> dict[str, Any]:
        """The book as the dictionary `json.loads(book.to_json())` would give.

        Only `dict`, `list`, `str`, `int`, `float`, `bool` and `None`;
        the keys of row heights and column widths are `str`.

        Raises
        ------
        ValueError
            As `to_json`.
        """

@disjoint_base
class Service:
    """The base class of report services: a book and a database connection.

    Subclass it, give the subclass the report's logic, and override the
    hooks `summary_0` and `_fmt_0`; the base versions raise
    `NotImplementedError`. The book's operations are offered under
    underscore names (`_add_sheet`, `_sheets`, ...) and behave as the `Book`
    members of the same names. It is the only class of tabrix that can be
    subclassed. The representation is the class name and the number of
    sheets, for example `MonthlyReport, sheets: 2`. A service does not
    pickle, as it holds a database connection (`TypeError`): send its
    `to_json()` text, or `tabrix.load_book(service.to_json())`, or give the
    subclass its own pickling.
    """

    def __new__(cls, conn_db: Any) -> Self:
        """A service with an empty book of its own.

        Parameters
        ----------
        conn_db : object
            Any object, typically a database connection; kept as it is and
            never used by tabrix. A subclass whose constructor takes more
            arguments must define its own `__new__`.
        """
    @property
    def _conn_db(self) -> Any:
        """The very object given as `conn_db`."""
    @property
    def _sheets(self) -> list[Sheet]:
        """The book's sheets in order, as `Book.sheets`."""
    def summary_0(self, sheets: list[Any], /, **kwargs: Any) -> Any:
        """The summary hook: override it; the base version raises.

        Parameters
        ----------
        sheets : list
            Positional only; must be a `list`.
        **kwargs
            Accepted and ignored by the base version.

        Raises
        ------
        NotImplementedError
            Always, in the base version ("Method 'summary_0' is not
            implemented").
        TypeError
            `sheets` is not a list.
        """
    def _fmt_0(self, **kwargs: Any) -> Any:
        """The formatting hook: override it; the base version raises.

        Raises
        ------
        NotImplementedError
            Always, in the base version ("Method 'fmt_0' is not
            implemented").
        """
    def _add_sheet(self, name: str, sheet_state: str = "visible") -> Sheet:
        """Append a new, empty sheet to the service's book, as `Book.add_sheet`."""
    def _copy_sheet(self, sheet: Sheet) -> Sheet:
        """Append a copy of a sheet to the service's book, as `Book.copy_sheet`."""
    def _get_sheet_index(self, idx: int) -> Sheet | None:
        """The sheet at a 0-based position, or `None`, as `Book.get_sheet_index`."""
    def _get_sheet_name(self, name: str) -> Sheet | None:
        """The first sheet with this exact name, or `None`, as `Book.get_sheet_name`."""
    def to_json(self) -> str:
        """The service's book as compact JSON text, as `Book.to_json`."""
    def to_dict(self) -> dict[str, Any]:
        """The service's book as a dictionary, as `Book.to_dict`."""

_Border: TypeAlias = str | tuple[str, str]

@dataclasses.dataclass(frozen=True, kw_only=True)
class Style:
    """The look of the cells with one style name (`Cell.style`), for a
    `Stylesheet`. Every field is optional: an unset one (None) takes the
    stylesheet's default style, then the spreadsheet's own default.


    Colours are ``"#RRGGBB"``. A field of the wrong type raises
    `TypeError`, a value out of its range `ValueError`, each naming the
    field.

    Examples
    --------
    >>> import tabrix
    >>> tabrix.Style(bold=True, fill="#ddebf7", border_bottom="thin")
    Style(bold=True, fill='#DDEBF7', border_bottom='thin')
    """

    number_format: str | None = None
    """An Excel number format code (``"#,##0.00"``, ``"0.0%"``, ``"yyyy-mm-dd"``); None: General,
    and the stylesheet's `datetime_format` for date-times."""
    font: str | None = None
    """The font family, 1 to 31 characters, none of them a control character."""
    font_size: float | None = None
    """The font size in points, 1 to 409."""
    bold: bool | None = None
    """Bold text."""
    italic: bool | None = None
    """Italic text."""
    underline: bool | None = None
    """Underlined text."""
    strike: bool | None = None
    """Struck-through text."""
    color: str | None = None
    """The text colour, ``"#RRGGBB"``."""
    fill: str | None = None
    """A solid background colour, ``"#RRGGBB"``."""
    border: _Border | None = None
    """The border of all four sides; a side set of its own wins."""
    border_left: _Border | None = None
    """A border kind ("thin", "medium", "thick", "dashed", "dotted", "double") or a pair (kind,
    ``"#RRGGBB"``)."""
    border_right: _Border | None = None
    """As `border_left`, for the right side."""
    border_top: _Border | None = None
    """As `border_left`, for the top."""
    border_bottom: _Border | None = None
    """As `border_left`, for the bottom."""
    horizontal: str | None = None
    """One of "general", "left", "center", "right", "fill" or "justify"."""
    vertical: str | None = None
    """One of "top", "center" or "bottom"."""
    wrap: bool | None = None
    """Text wraps within the column's width."""
    indent: int | None = None
    """An indent of 0 to 250 steps."""
    link: bool | None = None
    """A cell of this style whose text is an ``http``, ``https`` or ``mailto`` URL, or a reference
    into the book (``Summary!A1``, ``'My sheet'!B2``), becomes a link; any other text stays text."""
    def __post_init__(self) -> None: ...

@dataclasses.dataclass(frozen=True, kw_only=True)
class SheetLook:
    """The settings of a sheet, for a `Stylesheet`. An unset field (None)
    takes the value of the stylesheet's "*" entry, then the spreadsheet's
    default.
    """

    freeze_rows: int | None = None
    """Rows at the top that stay in view."""
    freeze_cols: int | None = None
    """Columns at the left that stay in view."""
    autofilter: bool | str | None = None
    """True: a filter over the header row (the last frozen row or, with none frozen, the first row
    that holds cells) and the data under it, from the header row's first cell to its last; or a range such as
    ``"A1:D20"``."""
    autofit: bool | None = None
    """Columns as wide as their widest shown text; widths set on the sheet win."""
    orientation: str | None = None
    """Either "portrait" or "landscape", for printing."""
    fit_width: int | None = None
    """Print so many pages wide (0: as many as it takes); setting this or `fit_height` fits the
    sheet to pages."""
    fit_height: int | None = None
    """Print so many pages tall (0: as many as it takes)."""
    repeat_rows: int | tuple[int, int] | None = None
    """Rows printed at the top of every page: the first N rows, or a pair (first, last) of row
    numbers from 1."""
    paper_size: str | int | None = None
    """One of "letter", "legal", "a3", "a4", "a5", or a spreadsheet paper code, 1 to 118."""
    margins: tuple[float, float, float, float] | None = None
    """(left, right, top, bottom) in inches, 0 to 49."""
    gridlines: bool | None = None
    """False hides the grid lines."""
    tab_color: str | None = None
    """The colour of the sheet's tab, ``"#RRGGBB"``."""
    zoom: int | None = None
    """The zoom in per cent, 10 to 400."""
    def __post_init__(self) -> None: ...

@final
class Stylesheet:
    """Style names given a look and sheets given their settings, for the
    writers' `styles=` argument, as CSS gives class names a look. The book
    does not change: cells keep their style names, and the JSON form is
    the same.

    A stylesheet is immutable once built, compares and hashes by its
    fields, pickles (so it travels to other processes) and shows its fields
    in its `repr`. One stylesheet serves any number of books.

    Parameters
    ----------
    styles
        Styles by style name; a value may also be a dict of `Style` fields.
        Cells whose style name has no entry take the default style, as do
        cells without a style name and those named "Normal".
    sheets
        `SheetLook`s by sheet name (the model's name); ``"*"`` gives the
        settings of every sheet, which a sheet's own entry overrides field
        by field.
    default
        The look of every cell without a style of its own.
    datetime_format
        The number format of date-time values whose style sets none.

    Raises
    ------
    TypeError, ValueError
        naming the style or sheet and its field, for an unknown field or a
        bad value; nothing is built.

    Examples
    --------
    >>> import tabrix
    >>> styles = tabrix.Stylesheet(
    ...     {"header": tabrix.Style(bold=True), "money": {"number_format": "#,##0.00"}},
    ...     sheets={"*": tabrix.SheetLook(freeze_rows=1, autofilter=True)})
    >>> styles.styles["money"]
    Style(number_format='#,##0.00')
    >>> tabrix.Stylesheet({"x": {"colour": "#000000"}})
    Traceback (most recent call last):
    ...
    TypeError: style 'x': Style.__init__() got an unexpected keyword argument 'colour'. Did you mean 'color'?
    """

    def __init__(
        self,
        styles: Mapping[str, Style | Mapping[str, Any]] | None = None,
        *,
        sheets: Mapping[str, SheetLook | Mapping[str, Any]] | None = None,
        default: Style | None = None,
        datetime_format: str = "yyyy-mm-dd hh:mm:ss",
    ) -> None: ...
    @property
    def styles(self) -> Mapping[str, Style]:
        """The styles by name."""
    @property
    def sheets(self) -> Mapping[str, SheetLook]:
        """The sheet settings by sheet name; ``"*"`` holds those of every sheet."""
    @property
    def default(self) -> Style:
        """The look of cells whose style name has no style here."""
    @property
    def datetime_format(self) -> str:
        """The number format of date-time values whose style sets none."""
    def __eq__(self, other: object) -> bool: ...
    def __hash__(self) -> int: ...
    def replace(
        self,
        styles: Mapping[str, Style | Mapping[str, Any]] | None = None,
        *,
        sheets: Mapping[str, SheetLook | Mapping[str, Any]] | None = None,
        default: Style | None = None,
        datetime_format: str | None = None,
    ) -> Stylesheet:
        """A new stylesheet: these styles and sheets added to this one's
        (an entry of the same name replaced whole), and the default style or
        the date-time format replaced where given."""
    @classmethod
    def report(cls) -> Stylesheet:
        """A ready-made stylesheet for reports, with the styles "title",
        "header", "total", "money" (``#,##0.00``), "integer" (``#,##0``),
        "percent" (``0.0%``), "date" (``yyyy-mm-dd``), "datetime"
        (``yyyy-mm-dd hh:mm``), "note" and "link", and for every sheet:
        autofit columns, landscape pages, one page wide.

        Examples
        --------
        >>> import tabrix
        >>> sorted(tabrix.Stylesheet.report().styles)[:3]
        ['date', 'datetime', 'header']
        """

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
    partial file is left. A path that names an open descriptor
    (``/dev/stdout``, ``/dev/fd/3``, ``/proc/self/fd/1``, or a link to one),
    a pipe or a device is written where it is instead: a descriptor of this
    process at its own offset, as ``print`` writes, so that a redirected
    standard output keeps what it holds.

    What is written is one moment of the book, all sheets together, whatever
    other threads do. A large book (some 16,000 cells or more) is written
    with the interpreter lock released, so that other threads run
    meanwhile; a change to any book made meanwhile waits until the book is
    read, and Ctrl-C stops the write. A file object gets the bytes after
    the book is read (kept meanwhile in memory, and past 8 MiB in an unnamed
    temporary file): its ``write`` is called with the lock held, a few times
    per megabyte, and may itself change the book. ``None`` from ``write``
    means every byte was taken, except from a raw stream
    (``io.RawIOBase``), where it means the stream would block.

    Raises
    ------
    TypeError
        `book` is neither a Book nor a Service, or `file` is
        neither a path nor an object with a ``write`` method.
    OSError
        the path cannot be written (``IsADirectoryError``,
        ``FileNotFoundError``, ``PermissionError``...), with ``errno``
        and ``filename``.
    BlockingIOError
        a non-blocking raw stream would block; its
        ``characters_written`` tells how many bytes it took before.
    TypeError, ValueError
        the file object's ``write`` returned neither ``None`` nor a count
        of the bytes it was given (``True``, a negative count, more than
        it was given).
    Exception
        whatever the file object's ``write`` raises, unchanged
        (``ValueError`` for a closed file, ``io.UnsupportedOperation``
        for a file opened for reading).
    """

def write_xlsx(book: Book | Service, file: _File, *, styles: Stylesheet | None = None) -> None:
    """Writes `book` to `file` as an XLSX workbook that spreadsheet programs
    open: one worksheet per sheet in book order, with its name and state.

    Values keep their kinds: texts as texts, integers and floats as numbers,
    booleans as booleans, date-times as date-time serials (1900 date system)
    shown as ``yyyy-mm-dd hh:mm:ss``; empty cells are left out. A formula is
    written as a formula (a leading ``=`` dropped) with the cell's value as
    its cached result: tabrix never computes formulas, and a spreadsheet
    program shows that result or computes the formula itself. Merged ranges, comments with their authors, column
    widths, row heights and hidden rows and columns are written too, and a
    cell's style text names a cell style of the workbook ("Normal", and the
    empty text, name the built-in one). Hidden values and data type texts
    have no place in the file.

    What a spreadsheet cannot hold as it is:

    - NaN, the infinities and date-times before 1900-01-01 or after
      9999-12-31 are written as their text forms ('NaN', '1899-12-31 ...').
      A date-time in the last second of 9999-12-31 (``datetime.max``, say)
      is written as 9999-12-31 23:59:59: readers round a fraction of a
      second, and would read it as a day past their calendar's end.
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
    object, as for `write_json`, with the same guarantees and the same
    handling of the interpreter lock. The worksheets are formatted and
    compressed in pieces on the worker pool; memory holds a few pieces at a
    time, and equal books give equal bytes.

    `styles`, a `Stylesheet`, gives the cell styles their looks (number
    format, font, fill, borders, alignment; the default style is Normal's
    and that of styles it does not name) and the sheets their settings:
    frozen panes, the autofilter (with its defined name
    ``_xlnm._FilterDatabase``), column autofit, print setup (orientation,
    fit to pages, paper, margins, rows repeated on every page as
    ``_xlnm.Print_Titles``), grid lines, tab colour and zoom. A cell of a
    link style whose text is an ``http``, ``https`` or ``mailto`` URL links
    there; one whose text is a reference into the book (``Summary!A1``)
    links to that place; other texts stay plain. Without `styles` the file
    is as it always was.

    Raises
    ------
    ValueError
        before anything is written, when the book holds what no
        spreadsheet file can: a cell, comment or merged range outside
        rows 1 to 1048576 and columns 1 to 16384, or merged ranges that
        overlap.
    TypeError
        when `styles` is not a `Stylesheet` or None.
    TypeError, OSError, RuntimeError, Exception
        as for `write_json`.
    """

def write_csv(sheet: Sheet, file: _File, *, bom: bool = False, escape_formulas: bool = True,
              max_cells: int | None = 100_000_000, shown: bool = False,
              styles: Stylesheet | None = None) -> None:
    """Writes `sheet` to `file` as CSV (RFC 4180), in pieces.

    The file holds rows 1 to ``sheet.max_row`` and columns 1 to
    ``sheet.max_column``: each field is the cell's text form (what
    ``sheet.get_value_cell(row, col)`` returns), empty where there is no
    cell. A field holding a comma, a quotation mark, CR or LF is quoted, with
    its quotation marks doubled; every line ends with CRLF. A sheet without
    such rows or columns writes no line. With ``bom=True`` the file starts
    with the UTF-8 byte-order mark, which spreadsheet programs need to read
    it as UTF-8.

    Spreadsheet programs run a field that begins with ``=``, ``+``, ``-``
    or ``@`` as a formula (``=HYPERLINK(...)`` can send a reader's data
    elsewhere), and some also after a tab or CR. So, as OWASP advises, a
    text cell that begins with one of these is written with a leading
    ``'``, which makes the program show it as text: ``=1+1`` becomes
    ``'=1+1``. Only texts are changed: numbers, booleans and date-times are
    written as they are (``-5`` stays ``-5``). ``escape_formulas=False``
    writes every text as it is, for a reader that is no spreadsheet.

    A formula is not a value: a cell holding a formula is written with its
    value, empty when it has none (tabrix never computes formulas).

    With ``shown=True`` each field is what a spreadsheet shows for the
    value under its cell's number format instead: ``1234.5`` in a style
    whose format is ``#,##0.00`` is written ``1,234.50``. The formats are
    those of `styles` (a `Stylesheet`): a style name it does not define
    takes its default style, and a date-time whose format is General takes
    its ``datetime_format``. Without `styles` every value is shown as
    General (``0.1`` stays ``0.1``, ``1e20`` is ``1E+20``, ``TRUE`` and
    ``FALSE`` for booleans) and date-times as ``yyyy-mm-dd hh:mm:ss``.
    `styles` has no effect unless ``shown=True``.

    Every row and column up to the last cell is written, empty fields
    included, so one far cell makes a huge file (a cell at XFD1048576 makes
    17 billion fields). A sheet of more than `max_cells` fields (rows times
    columns; 100 million by default, already more than spreadsheet programs
    open) is refused; ``max_cells=None`` sets no limit.

    `file` is a path or a writable binary file object, as for
    `write_json`, with the same guarantees (a path is replaced only by
    a complete file), the same errors and the same handling of the
    interpreter lock. A ReadableSheet is not taken.

    Raises
    ------
    TypeError
        `sheet` is not a Sheet, `bom`, `escape_formulas` or `shown` is
        not a bool, `max_cells` is not an int or None, `styles` is not a
        `Stylesheet` or None, or `file` is neither a path nor an object
        with a ``write`` method.
    ValueError
        before anything is written (a path is left as it was), when the
        sheet has more than `max_cells` fields; the message names the
        sheet and its area (``A1:XFD1000000``). Also for a negative
        `max_cells`.
    OSError, RuntimeError
        as for `write_json`.
    """

def render_html(book_or_sheet: Book | Service | Sheet, *, max_cells: int | None = 1_000_000,
                styles: Stylesheet | None = None) -> str:
    """A self-contained page of HTML that shows a book (every sheet) or one
    sheet: its style inline, no script, nothing fetched from elsewhere.

    Each sheet gets its name as a heading and a table of rows 1 to
    ``max_row`` and columns 1 to ``max_column``, widened to take in every
    merged range, under column letters and beside row numbers. Hidden rows
    and columns are left out. Row heights
    are given in ``pt`` and column widths in ``ch`` (the width of a digit,
    as spreadsheets count column widths); a negative or non-finite size is
    left to the browser. A merged range is one cell spanning its shown rows
    and columns (``rowspan``/``colspan``; row 0 and column 0 are not shown),
    showing the cell at its first shown row and column; a range that overlaps one listed
    before it is left out. A comment is the cell's ``title`` (shown on
    hover) as ``"author: text"``, and the cell's corner is marked. tabrix
    never computes formulas, so a cell with a formula and no value (no
    result set by the caller) would show nothing: it gets the class
    ``formula``, shows a grey ``=…`` and has its formula (with a leading
    ``=``) as the first line of its ``title``, before any comment. A cell's
    style name becomes the CSS class ``"s-"`` + the name, every byte other
    than an ASCII letter, digit or ``-`` written as ``_`` and two hex digits
    (``"Title 1"`` gives ``s-Title_201``). Numbers and date-times are aligned
    right. Every text (cells, sheet names, comments, authors, style names)
    is escaped, so none of it can add markup or run a script.

    Every row and column of a table is laid out, empty cells included, so
    one far cell makes a huge page (a cell at row 10,000,000 alone makes
    half a gigabyte). A table of more than `max_cells` cells (its rows
    times its columns, hidden ones included; a million by default, already
    more than a browser lays out with ease) is refused before anything is
    made; ``max_cells=None`` sets no limit.

    `styles`, a `Stylesheet`, makes the page look like the report it holds
    (without it the page is as described above, byte for byte):

    - one CSS rule for the default style (its font for every cell) and one
      for each style of the stylesheet, with what differs from the default:
      font, size, bold, italic, underline, strike, colour, fill, each
      border side, horizontal and vertical alignment, wrap and indent;
    - each value as its number format shows it (``1,234.50``,
      ``2026-01-31``, ``12.5%``), in the colour the format names
      (``[Red]``); a date-time whose format is General takes the
      stylesheet's ``datetime_format``;
    - column widths in pixels as a spreadsheet lays them out; with
      ``autofit`` a column without a width of its own fits its widest
      shown text;
    - frozen rows stay at the top of the window and frozen columns at its
      left while the page scrolls (sticky), and the grid lines are left out
      where the sheet turns ``gridlines`` off;
    - a cell of a link style whose text is an ``http``, ``https`` or
      ``mailto`` URL is a link there (``rel="noopener noreferrer"``); one
      whose text is a reference into the book (``Summary!A1``,
      ``'My sheet'!B2``) links to that cell of that sheet's table; any other
      text (``javascript:``, ``data:`` ...) stays text;
    - a page of more than one sheet starts with an index of links to each
      sheet's table (anchors ``sheet-1``, ``sheet-2``, ...).

    Style names and fonts reach the page only as escaped class tokens and
    CSS strings, colours only as ``#rrggbb`` made from numbers: no field
    of a stylesheet can add markup or CSS.

    The page shows one moment of the book, and a large one is made with the
    interpreter lock released, as `write_json` says.

    Raises
    ------
    TypeError
        `book_or_sheet` is not a Book, a Service or a Sheet, `max_cells`
        is not an int or None, or `styles` is not a `Stylesheet` or None.
    ValueError
        a table would have more than `max_cells` cells: the message names
        the sheet and its area (``A1:A10000000``). Also for a negative
        `max_cells`.
    """

def write_html(book: Book | Service | Sheet, file: _File, *, max_cells: int | None = 1_000_000,
               styles: Stylesheet | None = None) -> None:
    """Writes the page of `render_html` as UTF-8 to `file`, in pieces, with
    the same limit `max_cells` on each table and the same `styles`.

    `file` is a path or a writable binary file object, as for
    `write_json`, with the same guarantees, errors and handling of the
    interpreter lock.

    Raises
    ------
    TypeError
        `book` is not a Book, a Service or a Sheet, `max_cells` is not an
        int or None, `styles` is not a `Stylesheet` or None, or `file` is
        neither a path nor an object with a ``write`` method.
    ValueError
        as for `render_html`, before anything is written (a path is left
        as it was).
    OSError, RuntimeError
        as for `write_json`.
    """

def format_value(value: str | int | float | bool | datetime.datetime | datetime.date, number_format: str) -> str:
    """The text a spreadsheet program shows for `value` in a cell with the
    Excel number format code `number_format`.

    >>> import tabrix
    >>> tabrix.format_value(1234567.891, "#,##0.00")
    '1,234,567.89'

    The code is Excel's: ``General``; up to four sections separated by
    ``;`` (positive; negative; zero; text) or conditions such as
    ``[>=100]``; colours such as ``[Red]`` (which change no text); the
    placeholders ``0 # ?``, the decimal point, ``,`` for thousands (and,
    after the last digit, to divide by 1000), ``%``, ``E+``/``E-`` and
    fractions (``# ?/?``, ``# ??/16``); text in double quotes or after
    ``\\``; ``_x`` as one space (``*x`` fills nothing); ``@`` for a text
    value; and dates and times (``yyyy mm dd hh mm ss``, ``AM/PM``,
    elapsed ``[h]``, fractions of seconds ``ss.000``, ``mmm`` and ``dddd``
    names in English). ``[$€-407]`` shows its currency symbol; the locale
    is not used: numbers show with ``.`` and ``,`` as in the en-US locale.

    Numbers are rounded as Excel rounds them: to 15 significant digits,
    then half away from zero. A number under a date code is an Excel serial
    date of the 1900 date system (1 is 1900-01-01, 60 the 1900-02-29 Excel
    keeps); a `datetime.datetime` or `datetime.date` shows as that moment
    (under a code that is no date, as its serial number). Booleans show as
    ``TRUE`` and ``FALSE`` whatever the code; a text shows through the
    fourth section, or a code that is only a text section, else as it is.
    ``General`` shows up to 11 characters, as a standard-width column does
    (``1.23457E+11``).

    Raises
    ------
    ValueError
        the code does not parse; the message names the code, what is wrong
        and its offset. Also for a `datetime.datetime` out of range.
    TypeError
        `value` is none of the kinds above, or a `datetime.datetime` has a
        tzinfo; `number_format` is not a str.
    """


class _ReadableFile(Protocol):
    def read(self) -> bytes: ...

_Source: TypeAlias = str | os.PathLike[str] | os.PathLike[bytes] | bytes | bytearray | memoryview | _ReadableFile

def read_xlsx(source: _Source, *, sheets: Iterable[str | int] | None = None,
              max_bytes: int | None = 1073741824) -> Book:
    """A new, writable Book read from an XLSX workbook.

    `source` is a path (a `str` or an `os.PathLike`), the file's contents (a
    `bytes`-like object) or a binary file object, whose `read()` gives them.
    `sheets` picks sheets by name or by position (from 0), in the order
    given; None reads them all, in the workbook's order.

    For each sheet the book keeps its name, its state ("visible", "hidden"
    or "veryHidden"), every cell, merged ranges, comments with their authors,
    column widths, row heights and hidden rows and columns. A cell reads as:

    - shared and inline strings (rich text joined): a text, data type "s";
    - numbers: an integer where the file writes one with no point or
      exponent and it fits 32 bits, else a float ("2" is 2, "2.0" is 2.0,
      "3000000000" is 3e9), data type "n";
    - numbers under a date or time number format (built-in formats 14 to 22
      and 45 to 47, or a format code with d, m, y, h or s outside quotes and
      brackets): a date-time, data type "d", in the workbook's date system
      (1900 or 1904); in the 1900 system the day 60 that never was
      (1900-02-29) reads as 1900-02-28, and a serial below 1 as a time of
      1899-12-30; a serial no calendar holds stays a number;
    - booleans, data type "b";
    - error values: their text ("#N/A", "#DIV/0!"), data type "e";
    - formulas: the formula text with a leading "=" (shared formulas moved
      to each cell's own references), the cached value read as above, data
      type "f";
    - the name of the cell's cell style, as its style, where the file gives
      one other than the built-in "Normal".

    A cell with no value, no formula and no named style is left out.
    Everything else is not kept: the look of cells (fonts, fills, borders,
    number formats), defined names, hyperlinks, images and charts, data
    validation, conditional formats, frozen panes and print settings.

    `read_xlsx(write_xlsx(book))` gives the book back, but for what the file
    has no place for: hidden values and data type texts, empty cells with no
    style, and what `write_xlsx` writes otherwise (see there: sheet names,
    texts of numbers a spreadsheet cannot hold, sizes within their ranges).
    Date-times come back to within a serial number's precision (a few
    microseconds; some 40 near the year 9999).

    The sheets are read side by side on the worker pool, with the interpreter
    lock released; on the main thread Ctrl-C stops a long read with
    `KeyboardInterrupt`. The book is made whole or not at all.

    `max_bytes` caps the bytes the parts read may inflate to, in all (None
    for no cap): a file that needs more is refused before it is inflated.

    Raises
    ------
    ValueError
        for a file that is not a readable workbook, saying why and naming
        the part (and, in XML, the byte offset): a broken zip archive, an
        entry that inflates to other than it declares or past `max_bytes`,
        XML with a DTD or an entity declaration (never expanded), an
        unknown entity, elements nested deeper than 256 or cut short, a bad
        shared string index, a cell outside the rows 1 to 4294967295 and
        columns 1 to 65535 a book holds (naming the sheet and cell); and for
        an encrypted workbook, a legacy `.xls` or an OpenDocument `.ods`
        file, naming it and what to do. Also for a `sheets` entry the
        workbook does not have.
    TypeError
        for a `source`, `sheets` or `max_bytes` of the wrong type.
    OSError
        when the file cannot be read.
    """

def read_xlsx_finder(source: _Source, *, sheets: Iterable[str | int] | None = None,
                     max_bytes: int | None = 1073741824) -> readable.Finder:
    """A `Finder` over the sheets of an XLSX workbook, made without a
    writable book: the same as `create_finder(read_xlsx(source).sheets)`,
    sheet for sheet and cell for cell, for searching many workbooks.

    Takes the arguments of `read_xlsx` and raises what it raises.
    """
_Value: TypeAlias = str | bool | int | float | decimal.Decimal | datetime.date | None
_Styles: TypeAlias = str | Sequence[str | None] | None

class _ArrowStream(Protocol):
    def __arrow_c_stream__(self, requested_schema: object | None = None, /) -> object: ...

def put_rows(sheet: Sheet, rows: Iterable[Sequence[_Value]], row: int = 1, col: int = 1,
             styles: _Styles = None) -> None:
    """Puts rows of Python values into `sheet`, the first value of the
    first row at (`row`, `col`), each typed by its Python type: no text is
    ever read as a number, a boolean or a date.

    - ``str``: a text exactly as given (``"00123"``, ``"TRUE"``, ``""``),
      with the data type "s".
    - ``bool``: a boolean.
    - ``int``: an integer when it fits 32 bits (-2147483648 to
      2147483647); otherwise a number when a float holds it exactly
      (``2**40``); otherwise the text of its digits, never rounded.
    - ``float``: a number, NaN and the infinities included.
    - ``decimal.Decimal``: a number when a float holds it exactly
      (``Decimal("2.5")``), otherwise its text (``"1.10"``, ``"NaN"``).
    - ``datetime.datetime`` without a time zone: a date-time;
      ``datetime.date``: a date-time at midnight.
    - ``None``: nothing; no cell is made, and a cell already there is left
      as it is.

    `rows` is any iterable of sequences (lists, tuples, a generator of
    them). `styles` is one style name for every value, or a sequence of
    names by column (``None`` for none; columns past its end get none).

    A place that holds a cell already gets the new value as the typed
    setters give one (`Cell.set_value_number`...): its formula is removed
    and its style kept unless one is given. `Cell` objects over it see the
    new value.

    All or nothing: the values are typed and their cells made first, then
    put in one change of the sheet, which no other thread sees half done.
    After any error the sheet is exactly as it was.

    Raises
    ------
    TypeError
        a value of another type, naming its row, column and type
        (``row 3, column 2: a value of type 'list' cannot be put in a
        cell``); a datetime with a time zone; a row that is not a sequence.
    ValueError
        values that run past column 65535 or row 4294967295, or a text
        that is not valid Unicode, naming the place.
    OverflowError
        `row` or `col` out of range.
    """

def put(sheet: Sheet, row: int, col: int, value: _Value, style: str | None = None) -> None:
    """Puts one Python value at (`row`, `col`), typed as `put_rows` types
    it; ``None`` puts nothing. With `style`, the cell gets that style.

    Raises
    ------
    TypeError, ValueError
        as for `put_rows`.
    """

def put_table(sheet: Sheet, table: _ArrowStream, row: int = 1, col: int = 1, header: bool = True,
              header_style: str | None = None, styles: _Styles = None) -> None:
    """Puts an Arrow table into `sheet`, its first column at `col`: any
    object with ``__arrow_c_stream__`` (the Arrow PyCapsule interface), such
    as a pyarrow ``Table`` or ``RecordBatchReader``, a polars or pandas
    ``DataFrame`` or a DuckDB result. No Arrow library is needed by tabrix
    itself.

    With `header`, row `row` gets the column names as texts (with
    `header_style`) and the values start on the row below. `styles` is one
    style name for every value, or a sequence of names by column.

    Types:

    - integers, signed or unsigned, by the rule of `put_rows` for ``int``;
    - float32 and float64: numbers, NaN and the infinities included;
    - bool: booleans;
    - utf8, large_utf8, string_view and dictionary-encoded columns of
      them: texts, exactly as given;
    - date32 and date64: date-times at midnight;
    - timestamp of any unit: date-times; a timestamp with a time zone is
      put in UTC, its wall-clock time there;
    - decimal128: by the rule of `put_rows` for ``Decimal``;
    - null, and every null entry: an empty place (no cell).

    The stream is read with the interpreter lock released (a producer that
    needs it takes it itself); the cells are then put in one change of the
    sheet, all or nothing, as `put_rows` puts them.

    Raises
    ------
    TypeError
        `table` has no ``__arrow_c_stream__``, or a column has a type not
        listed above (decimal256, binary, lists, structs...): the message
        names the column and its type, and nothing is written.
    ValueError
        the producer failed midway (its message is kept), a date-time
        beyond the years -32767 to 32767 (naming its column and row), or
        the table runs past column 65535 or row 4294967295. The sheet is
        left as it was.
    """

def to_arrow(sheet: Sheet | readable.ReadableSheet, header: bool = True) -> ArrowTable:
    """The cells of `sheet` as an Arrow table, which ``pyarrow.table(x)``,
    ``polars.DataFrame(x)`` and (through pyarrow) pandas take without a
    copy in Python.

    The table covers the rectangle from the first row and column that hold
    a cell to the last; rows past the last cell are not in it. Each column
    is typed by what its cells hold:

    - only integers: int64;
    - numbers, with or without integers: float64;
    - only booleans: bool;
    - only date-times: timestamp[us], or timestamp[ns] when one has a part
      finer than a microsecond (and all fit);
    - nothing at all: null;
    - anything else, or any text: string, each cell as its text form
      (`Cell.value`).

    Empty places are nulls. With `header`, the first row gives the column
    names, as texts: an empty name becomes the column's letters (``"C"``),
    and a name met before gets ``_2``, ``_3``, ... (the first that is not
    taken). Without it, the columns are named by their letters.

    A ReadableSheet gives the table of the sheet it was read from, its
    date-times included, with one difference that reading makes: a finder
    reads whole numbers within 32 bits as integers, so a column of such
    floats comes out as int64 there.

    The table is one moment of the sheet, made with the interpreter lock
    released for a large sheet (changes wait meanwhile). It owns its data:
    it stays valid after the sheet and its book are gone.

    Raises
    ------
    TypeError
        `sheet` is neither a Sheet nor a ReadableSheet.
    MemoryError
        the rectangle is too large to hold.
    """

@final
class ArrowTable:
    """A sheet's cells as an Arrow table, made by `to_arrow`: it hands them
    over through the Arrow PyCapsule interface."""

    def __arrow_c_schema__(self) -> object:
        """The table's schema: a PyCapsule of an ``ArrowSchema``."""
    def __arrow_c_stream__(self, requested_schema: object | None = None) -> object:
        """The table: a PyCapsule of an ``ArrowArrayStream`` of one record
        batch. A requested schema is not followed: the table's own types are
        given."""
