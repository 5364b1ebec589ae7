"""Read-only sheets read back from a book's dictionary form, and their searches.

A `Finder` reads sheets (the dictionaries of `Book.to_dict()["sheets"]`, or
`Sheet` objects) into read-only `ReadableSheet`s and selects them by name.
Fifteen cell searches run over a `ReadableSheet` (as its methods) or over a
list of `ReadableCell`s (as the functions of this module).

The searches of this module and of `ReadableSheet`, and
`ReadableSheet.get_cells_by_range`, release the interpreter lock while they
work, so that other Python threads run meanwhile; on the main thread Ctrl-C
stops a long one with `KeyboardInterrupt`.

Rules shared by all cell searches:

- A cell is matched on the text form of its value (`ReadableCell.value`),
  the empty text for an empty cell; empty cells are examined too.
- Results keep the order of the searched cells: sheet order (by row, then
  by column) for a `ReadableSheet`, the caller's order for a list, repeated
  entries included. A search that returns one cell returns the first match
  in that order, whichever worker thread found it.
- `regex`, `before_regex` and `after_regex` are literal texts, not
  patterns: a cell matches when its text contains the argument, compared
  case-sensitively; `"a.c"` does not match `"abc"`, and `""` matches every
  cell.
- `value` matches a cell whose text equals it once white space is stripped
  from both ends of each; case counts.
- Nothing found gives `None` or an empty list, never an error.
"""

from collections.abc import Sequence
from typing import Any, final

__all__ = [
    "Finder",
    "ReadableSheet",
    "ReadableCell",
    "create_finder",
    "find_cell_by_coords",
    "find_value_by_coords",
    "find_cell_by_regex",
    "find_cell_by_str",
    "find_cell_by_letter",
    "find_cells_by_regex",
    "find_cells_by_str",
    "find_cells_for_rows_by_regex",
    "find_cells_for_cols_by_regex",
    "find_cells_multi_regex",
    "find_cells_between_regex",
    "find_cells_range_rows",
    "find_cells_range_cols",
    "find_values_by_col_rows",
    "find_values_by_row_cols",
]

@final
class Finder:
    """A fixed list of read-only sheets, selected by name.

    `Finder(sheets)` reads every item of `sheets`, in order, into a new
    `ReadableSheet`. An item is the dictionary form of one sheet (an entry
    of `Book.to_dict()["sheets"]`), a `Sheet`, or any object with the
    attributes `name`, `sheet_state`, `merge_cells` and `cells`. The finder
    keeps copies: later changes to the items do not reach it.

    Reading keeps the name, the state, the merged ranges and, of each cell,
    its coordinate, value, formula and data type; row heights, column
    widths, comments, styles and hidden values are left behind. A value
    whose data type is `"s"` stays a text; any other value is typed again
    from its text, so a date-time written as `"2024-01-31T13:45:00"` in a
    dictionary comes back as a text, and NaN and the infinities, written as
    `null`, come back empty. A `Sheet` reads exactly as its dictionary form
    does: the same values, kinds, texts and search results.

    The methods keep the interpreter lock while they search; on the main
    thread Ctrl-C stops a long one with `KeyboardInterrupt`. The
    representation is `Finder, sheets: 3`. A finder pickles, as the
    dictionary form of its sheets, which are read again on arrival.

    Raises
    ------
    TypeError
        `sheets` is not a `list` (a tuple is refused).
    tabrix.InternalFailure
        An item cannot be read: a missing key or attribute, a `name` that
        is not a `str`, `cells` that is not a list, a `merge_cells` entry
        that is not four integers. No finder is made.

    Examples
    --------
    >>> import tabrix
    >>> from tabrix.readable import Finder
    >>> book = tabrix.Book()
    >>> _ = book.add_sheet("Q1").cell(1, 1, "Total")
    >>> _ = book.add_sheet("Q2")
    >>> finder = Finder(book.to_dict()["sheets"])
    >>> finder.find_sheet_by_regex("^Q[1-4]$")
    ReadableSheet (Q1) cells: 1
    """

    def __new__(cls, sheets: list[Any]) -> Finder:
        """Read `sheets` into a new finder; see the class notes."""
    @property
    def sheets(self) -> list[ReadableSheet]:
        """The sheets in the order they were given, in a new list."""
    def get_sheet_index(self, idx: int) -> ReadableSheet | None:
        """The sheet at a 0-based position, or `None`; negative positions give `None`.

        Raises
        ------
        TypeError
            `idx` is not an integer.
        OverflowError
            `idx` does not fit in a signed 32-bit integer.
        """
    def get_sheets_without_names(self, name_list: list[str]) -> list[ReadableSheet]:
        """Every sheet whose name is none of `name_list`, in finder order.

        Names compare exactly (case-sensitive, untrimmed).

        Raises
        ------
        TypeError
            `name_list` is a `str`, not a sequence, or holds a non-`str`.
        """
    def get_sheets_with_names(self, name_list: list[str]) -> list[ReadableSheet]:
        """Every sheet whose name is one of `name_list`, in finder order, each once.

        Names compare exactly (case-sensitive, untrimmed).

        Raises
        ------
        TypeError
            `name_list` is a `str`, not a sequence, or holds a non-`str`.
        """
    def find_sheet_by_name(self, name: str) -> ReadableSheet | None:
        """The first sheet, in finder order, named exactly `name`, or `None`."""
    def find_sheet_by_regex(self, pattern: str) -> ReadableSheet | None:
        """The first sheet, in finder order, whose name `pattern` matches, or `None`.

        Unlike the cell searches, `pattern` is a regular expression, in Perl
        syntax (look-around, back-references and inline flags such as
        `(?i)` included), matched anywhere in the name: `"^Q[1-4]$"` matches
        only the names Q1 to Q4, `"Q"` every name containing a Q.

        Raises
        ------
        tabrix.InternalFailure
            The engine refuses `pattern` (`"("`), or gives up on a name
            (a match limit) before a sheet matched; the message carries the
            engine's description.
        """

@final
class ReadableSheet:
    """A read-only sheet: name, state, merged ranges and cells.

    Made by `Finder`; it cannot be created directly (`TypeError`). It never
    changes. Its searches release the interpreter lock and return
    `ReadableCell`s; the first one lays the cells out for searching, and
    later ones reuse that layout. The representation is
    `ReadableSheet (Data) cells: 3`. It pickles, as its dictionary form.
    """

    @property
    def name(self) -> str:
        """The sheet's name."""
    @property
    def sheet_state(self) -> str:
        """The sheet's state text."""
    @property
    def max_row(self) -> int:
        """The largest row of any cell; 0 without cells."""
    @property
    def max_column(self) -> int:
        """The largest column of any cell; 0 without cells."""
    @property
    def cells(self) -> list[ReadableCell]:
        """Every cell, by row and then by column, in a new list."""
    @property
    def merge_cells(self) -> list[tuple[int, int, int, int]]:
        """The merged ranges as `(start_row, end_row, start_col, end_col)` tuples, in stored order."""
    def get_value_cell(self, row: int, col: int) -> str:
        """The text form of the value at a coordinate, `""` when there is no cell.

        Raises
        ------
        TypeError, OverflowError
            A coordinate is not an integer, or out of range.
        """
    def get_cells_by_range(
        self,
        start_row: int | None = None,
        end_row: int | None = None,
        start_col: int | None = None,
        end_col: int | None = None,
    ) -> list[ReadableCell]:
        """The cells inside a rectangle, all four bounds included, in sheet order.

        A bound left out (or `None`) takes its default: rows 1 to 1048576,
        columns 1 to 16384, so cells in row 0 or column 0 need explicit
        bounds. Releases the interpreter lock while it selects.

        Raises
        ------
        TypeError, OverflowError
            A bound is not an integer, or out of range.
        """
    def find_cell_by_coords(self, row: int, col: int) -> ReadableCell | None:
        """The cell at a coordinate, or `None`."""
    def find_value_by_coords(self, row: int, col: int) -> str | None:
        """The text form of the value at a coordinate: `""` for an empty cell, `None` without a cell."""
    def find_cell_by_regex(self, regex: str) -> ReadableCell | None:
        """The first cell, by row and column, whose text contains `regex` literally; as `find_cell_by_regex`."""
    def find_cell_by_str(self, value: str) -> ReadableCell | None:
        """The first cell, by row and column, equal to `value` once trimmed; as `find_cell_by_str`."""
    def find_cell_by_letter(self, letter: str) -> ReadableCell | None:
        """The cell at an A1-style reference, or `None`; as `find_cell_by_letter`.

        Raises
        ------
        tabrix.InternalFailure
            `letter` does not start with a column and a row.
        """
    def find_cells_by_regex(self, regex: str) -> list[ReadableCell]:
        """Every cell whose text contains `regex` literally, in sheet order; as `find_cells_by_regex`."""
    def find_cells_by_str(self, value: str) -> list[ReadableCell]:
        """Every cell equal to `value` once trimmed, in sheet order; as `find_cells_by_str`."""
    def find_cells_for_rows_by_regex(self, regex: str, col_stop: int) -> list[ReadableCell]:
        """Every cell in columns up to `col_stop` containing `regex`; as `find_cells_for_rows_by_regex`."""
    def find_cells_for_cols_by_regex(self, regex: str, row_stop: int) -> list[ReadableCell]:
        """Every cell in rows up to `row_stop` containing `regex`; as `find_cells_for_cols_by_regex`."""
    def find_cells_multi_regex(self, before_regex: str, after_regex: str) -> list[ReadableCell]:
        """The opening and closing marker cells, in sheet order; as `find_cells_multi_regex`."""
    def find_cells_between_regex(self, before_regex: str, after_regex: str) -> list[ReadableCell]:
        """Every cell in the rows of the first marker pair; as `find_cells_between_regex`."""
    def find_cells_range_rows(self, start_row: int, end_row: int) -> list[ReadableCell]:
        """Every cell in rows `start_row` to `end_row`, both included, in sheet order."""
    def find_cells_range_cols(self, start_col: int, end_col: int) -> list[ReadableCell]:
        """Every cell in columns `start_col` to `end_col`, both included, in sheet order."""
    def find_values_by_col_rows(self, col: int, rows: Sequence[int]) -> list[str]:
        """The texts of the cells of column `col` in the listed rows, by row; as `find_values_by_col_rows`."""
    def find_values_by_row_cols(self, row: int, cols: Sequence[int]) -> list[str]:
        """The texts of the cells of row `row` in the listed columns, by column; as `find_values_by_row_cols`."""

@final
class ReadableCell:
    """One cell of a read-only sheet.

    Made by `ReadableSheet` and the searches; it cannot be created directly
    (`TypeError`). The representation is
    `ReadableCell, Coords: Coordinate { row: 3, column: 2 }`.
    """

    @property
    def row(self) -> int:
        """The cell's row."""
    @property
    def column(self) -> int:
        """The cell's column."""
    @property
    def letter(self) -> str:
        """The cell's A1-style coordinate, such as `"B3"`."""
    @property
    def value(self) -> str:
        """The text form of the value, as `tabrix.Cell.value` reads it; `""` when empty."""
    @property
    def formula(self) -> str | None:
        """The formula text, or `None`."""
    @property
    def style(self) -> str | None:
        """Always `None`: reading a sheet leaves styles behind."""
    @property
    def data_type(self) -> str:
        """The data type text as read (`""` when the item had none)."""
    @property
    def is_formula(self) -> bool:
        """Whether the cell has a formula and its data type is exactly `"f"`."""
    @property
    def is_value_bool(self) -> bool:
        """Whether the value is a boolean."""
    @property
    def is_value_numeric(self) -> bool:
        """Whether the value is a number (a float); `False` for an integer."""
    @property
    def is_value_integer(self) -> bool:
        """Whether the value is an integer; 3.0 read back is the integer 3."""
    @property
    def is_value_datetime(self) -> bool:
        """Whether the value is a date-time."""
    @property
    def is_value_empty(self) -> bool:
        """Whether the value is empty."""

def create_finder(sheets: list[Any]) -> Finder:
    """Read `sheets` into a new `Finder`, as `Finder(sheets)` does.

    The interpreter lock is let go while the read sheets are assembled.

    Raises
    ------
    TypeError
        `sheets` is not a `list`.
    tabrix.InternalFailure
        An item cannot be read.
    """

def find_cell_by_coords(row: int, col: int, cells: Sequence[ReadableCell]) -> ReadableCell | None:
    """The first cell of `cells` at a coordinate, or `None`.

    Parameters
    ----------
    row : int
        The row, 0 to 4294967295.
    col : int
        The column, 0 to 65535.
    cells : sequence of ReadableCell
        The cells to search, in the order to search them; any sequence but
        a `str`. A `tabrix.Cell` is refused.

    Raises
    ------
    TypeError
        An argument has the wrong type.
    OverflowError
        A coordinate is out of range.
    """

def find_value_by_coords(row: int, col: int, cells: Sequence[ReadableCell]) -> str | None:
    """The text form of the value of the first cell of `cells` at a coordinate.

    Returns `""` for an empty cell and `None` only when no cell has the
    coordinate. Arguments and errors as `find_cell_by_coords`.
    """

def find_cell_by_regex(regex: str, cells: Sequence[ReadableCell]) -> ReadableCell | None:
    """The first cell of `cells` whose text contains `regex` as literal text.

    Parameters
    ----------
    regex : str
        Plain text, not a pattern: `"1+1"` finds `"x=1+1"`, `"a.c"` does not
        find `"abc"`. Case-sensitive; `""` matches the first cell.
    cells : sequence of ReadableCell
        The cells to search, in the order to search them.

    Raises
    ------
    RuntimeError
        `regex` is too long for the regex engine; the message begins
        `"Error compiling regex: "`.
    """

def find_cell_by_str(value: str, cells: Sequence[ReadableCell]) -> ReadableCell | None:
    """The first cell of `cells` whose text equals `value` once both are trimmed.

    White space (Unicode's, the no-break space included) is stripped from
    both ends of the cell's text and of `value`; inner white space and case
    count. `" Total "` finds `"Total\\n"` but not `"total"`.

    Examples
    --------
    >>> import tabrix
    >>> from tabrix.readable import create_finder, find_cell_by_str
    >>> book = tabrix.Book()
    >>> sheet = book.add_sheet("S")
    >>> _ = sheet.cell(2, 1, "Total\\n"), sheet.cell(1, 2, "Total")
    >>> cells = create_finder(book.to_dict()["sheets"]).sheets[0].cells
    >>> find_cell_by_str(" Total ", cells).letter
    'B1'
    >>> find_cell_by_str("Total", cells[::-1]).letter
    'A2'
    """

def find_cell_by_letter(letter: str, cells: Sequence[ReadableCell]) -> ReadableCell | None:
    """The first cell of `cells` at an A1-style reference, or `None`.

    `letter` is read from its start, in any letter case, with optional `$`
    markers: `"b3"`, `"$B$3"` and `"B$3"` all mean row 3, column 2. Up to
    three letters are read; text after the row is ignored (`"B3:D9"` is
    `"B3"`).

    Raises
    ------
    tabrix.InternalFailure
        `letter` does not start with a column and a row: `"B"`, `"3"`,
        `""`, `" B3"` (a leading space), `"ABCD1"` (four letters), or a row
        above 4294967295. No cell is searched.
    """

def find_cells_by_regex(regex: str, cells: Sequence[ReadableCell]) -> list[ReadableCell]:
    """Every cell of `cells` whose text contains `regex` as literal text, in list order.

    Raises
    ------
    RuntimeError
        `regex` is too long for the regex engine.
    """

def find_cells_by_str(value: str, cells: Sequence[ReadableCell]) -> list[ReadableCell]:
    """Every cell of `cells` whose text equals `value` once both are trimmed, in list order.

    An empty or blank `value` finds the empty and blank cells; a cell
    listed twice is found twice.
    """

def find_cells_for_rows_by_regex(regex: str, col_stop: int, cells: Sequence[ReadableCell]) -> list[ReadableCell]:
    """Every cell of `cells` in columns 0 to `col_stop` whose text contains `regex`.

    Useful to find row titles in the first few columns. Results in list
    order.

    Raises
    ------
    RuntimeError
        `regex` is too long for the regex engine.
    """

def find_cells_for_cols_by_regex(regex: str, row_stop: int, cells: Sequence[ReadableCell]) -> list[ReadableCell]:
    """Every cell of `cells` in rows 0 to `row_stop` whose text contains `regex`.

    Useful to find column headers in the first few rows. Results in list
    order.

    Raises
    ------
    RuntimeError
        `regex` is too long for the regex engine.
    """

def find_cells_multi_regex(before_regex: str, after_regex: str, cells: Sequence[ReadableCell]) -> list[ReadableCell]:
    """The marker cells of `cells`: openings containing `before_regex`, closings containing `after_regex`.

    The cells are scanned in list order. Outside a block, a cell containing
    `before_regex` opens one; inside, the next cell containing `after_regex`
    closes it. Inside a block `before_regex` is not looked for, and outside
    one `after_regex` is not. The result alternates opening, closing,
    opening, ..., and ends with an opening when the last block is not
    closed. Both texts are literal.

    Raises
    ------
    RuntimeError
        A text is too long for the regex engine.

    Examples
    --------
    >>> import tabrix
    >>> from tabrix.readable import create_finder, find_cells_multi_regex
    >>> book = tabrix.Book()
    >>> sheet = book.add_sheet("S")
    >>> for row, text in enumerate(["Begin", "Begin", "End", "Begin"], start=1):
    ...     _ = sheet.cell(row, 1, text)
    >>> cells = create_finder(book.to_dict()["sheets"]).sheets[0].cells
    >>> [cell.letter for cell in find_cells_multi_regex("Begin", "End", cells)]
    ['A1', 'A3', 'A4']
    """

def find_cells_between_regex(before_regex: str, after_regex: str, cells: Sequence[ReadableCell]) -> list[ReadableCell]:
    """Every cell of `cells` in the rows from the first opening marker to the first closing one.

    The markers are found as by `find_cells_multi_regex`. The result is
    every cell, in any column, whose row lies from the opening marker's row
    to the closing marker's row, both included, in list order; later
    markers are ignored. With an opening and no closing marker it runs to
    the last row; with no opening marker it is empty.

    Raises
    ------
    RuntimeError
        A text is too long for the regex engine.
    """

def find_cells_range_rows(start_row: int, end_row: int, cells: Sequence[ReadableCell]) -> list[ReadableCell]:
    """Every cell of `cells` in rows `start_row` to `end_row`, both included, in list order.

    A start above the end gives an empty list.
    """

def find_cells_range_cols(start_col: int, end_col: int, cells: Sequence[ReadableCell]) -> list[ReadableCell]:
    """Every cell of `cells` in columns `start_col` to `end_col`, both included, in list order.

    A start above the end gives an empty list.
    """

def find_values_by_col_rows(col: int, rows: Sequence[int], cells: Sequence[ReadableCell]) -> list[str]:
    """The texts of the cells of `cells` in column `col` whose row is in `rows`.

    The texts follow the order of `cells`, not of `rows`; a row without a
    cell adds nothing (no placeholder), a row listed twice adds its cell
    once, and an empty cell adds `""`.

    Parameters
    ----------
    col : int
        The column, 0 to 65535.
    rows : sequence of int
        The rows to take; any sequence of integers but a `str`.
    cells : sequence of ReadableCell
        The cells to search.
    """

def find_values_by_row_cols(row: int, cols: Sequence[int], cells: Sequence[ReadableCell]) -> list[str]:
    """The texts of the cells of `cells` in row `row` whose column is in `cols`.

    The texts follow the order of `cells`, not of `cols`; a column without
    a cell adds nothing, a column listed twice adds its cell once, and an
    empty cell adds `""`.
    """
