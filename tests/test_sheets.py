import pytest

from helpers import assert_consistent, coords
from tabrix import Cell, Comment


def fill(sheet, places):
    """A cell per (row, col), each holding its own letter as a distinct text."""
    for row, col in places:
        sheet.cell(row, col, f"v{row}/{col}")


def values(sheet):
    return {(c.row, c.column): c.value for c in sheet.cells}


# Cell store and lookups


def test_new_sheet_is_empty(sheet):
    assert (sheet.name, sheet.sheet_state) == ("Sheet1", "visible")
    assert (sheet.max_row, sheet.max_column) == (0, 0)
    assert sheet.cells == []
    assert sheet.get_cells_by_range() == []
    assert sheet.get_value_cell(1, 1) == ""
    assert sheet.cells == []
    assert (sheet.merge_cells, sheet.comments) == ([], [])
    assert repr(sheet) == "Sheet (Sheet1) cells: 0"


def test_cell_twice_is_one_record(sheet):
    first = sheet.cell(2, 3)
    second = sheet.cell(2, 3)
    assert first is not second
    first.set_value_integer(8)
    assert second.value == "8"
    assert len(sheet.cells) == 1
    assert repr(sheet) == "Sheet (Sheet1) cells: 1"
    assert str(sheet) == repr(sheet)


def test_cell_without_value_keeps_value_but_sets_text_type(sheet):
    c = sheet.cell(2, 3)
    assert (c.value, c.data_type, c.is_value_empty) == ("", "s", True)
    sheet.cell(2, 3, "42")
    again = sheet.cell(2, 3)
    assert (again.value, again.data_type, again.is_value_integer) == ("42", "s", True)
    assert sheet.cell(2, 3, None).data_type == "s"


def test_cell_with_value_drops_formula_without_value_keeps_it(sheet):
    c = sheet.cell(1, 1, "5")
    c.formula = "=B1"
    sheet.cell(1, 1)
    # The formula stays, but the code is no longer "f".
    assert (c.formula, c.data_type, c.is_formula, c.value) == ("=B1", "s", False, "5")
    c.formula = "=B1"
    sheet.cell(1, 1, "6")
    assert (c.formula, c.data_type, c.is_formula, c.value) == (None, "n", False, "6")


def test_cell_keeps_style_and_hidden_value(sheet):
    c = sheet.cell(1, 1, "5")
    c.style = "bold"
    c.hidden_value = "h"
    sheet.cell(1, 1, "abc")
    sheet.cell(1, 1)
    assert (c.style, c.hidden_value, c.value) == ("bold", "h", "abc")


def test_get_value_cell_never_creates(sheet):
    assert sheet.get_value_cell(5, 5) == ""
    sheet.cell(1, 1, "")
    assert sheet.get_value_cell(1, 1) == ""
    assert coords(sheet.cells) == [(1, 1)]
    sheet.cell(2, 2, "1.50")
    assert sheet.get_value_cell(2, 2) == "1.5"


@pytest.mark.parametrize("row, col", [(-1, 1), (1, 70000), (4294967296, 1), (1, -1)])
def test_bad_coordinates_create_nothing(sheet, row, col):
    with pytest.raises(OverflowError):
        sheet.cell(row, col, "x")
    assert sheet.cells == []


def test_cells_in_row_then_column_order(sheet):
    fill(sheet, [(5, 1), (1, 2), (1, 1), (3, 7), (0, 0), (4294967295, 65535), (3, 0)])
    assert coords(sheet.cells) == [(0, 0), (1, 1), (1, 2), (3, 0), (3, 7), (5, 1), (4294967295, 65535)]
    assert all(type(c) is Cell for c in sheet.cells)
    assert_consistent(sheet)


def test_listing_is_a_new_list_each_time(sheet):
    fill(sheet, [(1, 1), (2, 2)])
    listed = sheet.cells
    listed.clear()
    assert len(sheet.cells) == 2
    assert sheet.cells[0] is not sheet.cells[0]


def test_max_row_and_column(sheet):
    sheet.cell(7, 2)
    assert (sheet.max_row, sheet.max_column) == (7, 2)
    sheet.cell(3, 9)
    assert (sheet.max_row, sheet.max_column) == (7, 9)
    sheet.cell(4294967295, 65535)
    assert (sheet.max_row, sheet.max_column) == (4294967295, 65535)


@pytest.fixture
def spread(sheet):
    fill(sheet, [(0, 0), (0, 3), (1, 1), (2, 2), (3, 1), (3, 2), (3, 5), (5, 2), (1048576, 16384),
                 (1048577, 1), (1, 16385), (9, 0)])
    return sheet


RANGES = [
    ((), {}, [(1, 1), (2, 2), (3, 1), (3, 2), (3, 5), (5, 2), (1048576, 16384)]),
    ((None, None, None, None), {}, [(1, 1), (2, 2), (3, 1), (3, 2), (3, 5), (5, 2), (1048576, 16384)]),
    ((), {"start_row": 3}, [(3, 1), (3, 2), (3, 5), (5, 2), (1048576, 16384)]),
    ((), {"start_col": 2, "end_col": 2}, [(2, 2), (3, 2), (5, 2)]),
    ((2, 3, 1, 2), {}, [(2, 2), (3, 1), (3, 2)]),
    ((3, 3), {}, [(3, 1), (3, 2), (3, 5)]),
    ((5, 3), {}, []),
    ((1, 9, 3, 2), {}, []),
    ((0, 0, 0, 0), {}, [(0, 0)]),
    ((0, 9, 0, 3), {}, [(0, 0), (0, 3), (1, 1), (2, 2), (3, 1), (3, 2), (5, 2), (9, 0)]),
    ((0, 4294967295, 0, 65535), {},
     [(0, 0), (0, 3), (1, 1), (1, 16385), (2, 2), (3, 1), (3, 2), (3, 5), (5, 2), (9, 0),
      (1048576, 16384), (1048577, 1)]),
    ((), {"end_row": 1, "start_row": 1}, [(1, 1)]),
]


@pytest.mark.parametrize("args, kwargs, expected", RANGES, ids=[f"{a}{k}" for a, k, _ in RANGES])
def test_get_cells_by_range(spread, args, kwargs, expected):
    got = spread.get_cells_by_range(*args, **kwargs)
    assert coords(got) == expected
    for c in got:
        assert c.value == f"v{c.row}/{c.column}"


def test_range_results_are_live(sheet):
    fill(sheet, [(1, 1)])
    sheet.get_cells_by_range()[0].value = "changed"
    assert sheet.get_value_cell(1, 1) == "changed"


def test_name_and_state(book, sheet):
    sheet.name = "Totals"
    sheet.set_sheet_state("")
    assert (sheet.name, sheet.sheet_state) == ("Totals", "")
    assert repr(sheet) == "Sheet (Totals) cells: 0"
    other = book.get_sheet_index(0)
    assert (other.name, other.sheet_state) == ("Totals", "")
    sheet.set_sheet_state(state="whatever you like")
    assert other.sheet_state == "whatever you like"
    sheet.name = ""
    assert repr(other) == "Sheet () cells: 0"


def test_two_sheet_objects_share_the_record(book, sheet):
    other = book.get_sheet_index(0)
    assert other is not sheet
    sheet.cell(2, 2, "x")
    assert other.get_value_cell(2, 2) == "x"
    other.add_merge_cells(1, 1, 1, 2)
    assert sheet.merge_cells == [(1, 1, 1, 2)]


# Merged ranges, comments, dimensions


def test_merged_ranges_are_kept_as_given(sheet):
    sheet.add_merge_cells(1, 2, 1, 3)
    sheet.add_merge_cells(1, 2, 1, 3)
    sheet.add_merge_cells(5, 2, 4, 1)
    sheet.add_merge_cells(start_row=0, end_row=4294967295, start_col=0, end_col=65535)
    expected = [(1, 2, 1, 3), (1, 2, 1, 3), (5, 2, 4, 1), (0, 4294967295, 0, 65535)]
    assert sheet.merge_cells == expected
    assert all(type(r) is tuple for r in sheet.merge_cells)
    assert sheet.cells == []


def test_merge_cells_is_a_copy(sheet):
    sheet.add_merge_cells(1, 2, 1, 3)
    listed = sheet.merge_cells
    listed.append((9, 9, 9, 9))
    listed[0] = (0, 0, 0, 0)
    assert sheet.merge_cells == [(1, 2, 1, 3)]


def test_merge_cells_argument_widths(sheet):
    with pytest.raises(OverflowError):
        sheet.add_merge_cells(1, 1, 1, 65536)
    with pytest.raises(OverflowError):
        sheet.add_merge_cells(-1, 1, 1, 1)
    assert sheet.merge_cells == []


def test_comments_in_insertion_order(sheet):
    sheet.add_comment(3, 2, "first", "a")
    sheet.add_comment(3, 2, "second", "b")
    sheet.add_comment(row=9, col=9, text="", author="")
    listed = sheet.comments
    assert all(type(c) is Comment for c in listed)
    assert [(c.coordinate, c.text, c.author) for c in listed] == [
        ((3, 2), "first", "a"), ((3, 2), "second", "b"), ((9, 9), "", "")]
    # No cell is created for a comment.
    assert (sheet.cells, sheet.max_row) == ([], 0)
    listed.clear()
    assert len(sheet.comments) == 3


def test_row_dimensions(sheet):
    assert (sheet.get_height_by_row(7), sheet.get_hidden_by_row(7)) == (20.0, False)
    sheet.set_hidden_row(4, True)
    assert (sheet.get_height_by_row(4), sheet.get_hidden_by_row(4)) == (20.0, True)
    sheet.set_height_row(4, 35.5)
    assert (sheet.get_height_by_row(4), sheet.get_hidden_by_row(4)) == (35.5, True)
    sheet.set_hidden_row(row_num=4, val=False)
    assert (sheet.get_height_by_row(4), sheet.get_hidden_by_row(4)) == (35.5, False)
    sheet.set_height_row(2, -1.0)
    assert sheet.get_height_by_row(2) == -1.0
    sheet.set_height_row(3, float("inf"))
    assert sheet.get_height_by_row(3) == float("inf")
    assert sheet.get_height_by_row(7) == 20.0


def test_column_dimensions(sheet):
    assert (sheet.get_width_by_column(9), sheet.get_hidden_by_column(9)) == (22.5, False)
    sheet.set_width_column(3, 0.0)
    assert (sheet.get_width_by_column(3), sheet.get_width_by_column(4)) == (0.0, 22.5)
    sheet.set_hidden_column(5, True)
    assert (sheet.get_width_by_column(5), sheet.get_hidden_by_column(5)) == (22.5, True)
    sheet.set_width_column(col_num=65535, val=1)
    assert sheet.get_width_by_column(65535) == 1.0
    assert type(sheet.get_width_by_column(65535)) is float
    assert sheet.get_hidden_by_column(3) is False


def test_nan_height_is_stored(sheet):
    sheet.set_height_row(1, float("nan"))
    height = sheet.get_height_by_row(1)
    assert height != height


# Deletion


@pytest.fixture
def column_of_five(sheet):
    fill(sheet, [(r, 1) for r in range(1, 6)])
    return sheet


def test_delete_rows_worked_example(column_of_five):
    sheet = column_of_five
    sheet.delete_rows(2, 2)
    assert values(sheet) == {(1, 1): "v1/1", (2, 1): "v4/1", (3, 1): "v5/1"}
    assert sheet.get_value_cell(2, 1) == "v4/1"
    assert sheet.cell(2, 1).value == "v4/1"
    assert (sheet.max_row, len(sheet.cells)) == (3, 3)
    assert_consistent(sheet)


def test_deleted_and_moved_cells_stay_live(column_of_five):
    sheet = column_of_five
    gone = sheet.cell(2, 1)
    moved = sheet.cell(4, 1)
    sheet.delete_rows(2, 2)
    assert (moved.row, moved.column, moved.letter) == (2, 1, "A2")
    assert repr(moved) == "Cell, Coords: Coordinate { row: 2, column: 1 }"
    assert (gone.row, gone.value) == (2, "v2/1")
    assert sheet.get_value_cell(2, 1) == "v4/1"
    # The moved record is the one the sheet now holds at (2, 1).
    sheet.cell(2, 1).value = "through sheet"
    assert moved.value == "through sheet"
    # The removed record no longer reaches the sheet.
    gone.value = "orphan"
    assert "orphan" not in values(sheet).values()
    # A freed coordinate gets a new, empty record.
    fresh = sheet.cell(3, 1)
    assert fresh.value == "v5/1"
    sheet.delete_rows(3, 1)
    assert sheet.cell(3, 1).value == ""
    assert fresh.value == "v5/1"


@pytest.mark.parametrize("idx, amount", [(10, 5), (3, 0), (6, 4294967289), (4294967295, 1)])
def test_delete_rows_that_change_nothing(column_of_five, idx, amount):
    before = values(column_of_five)
    column_of_five.delete_rows(idx, amount)
    assert values(column_of_five) == before


def test_delete_rows_from_zero(sheet):
    fill(sheet, [(0, 1), (0, 2), (1, 1), (3, 3)])
    sheet.delete_rows(0, 1)
    assert values(sheet) == {(0, 1): "v1/1", (2, 3): "v3/3"}
    assert_consistent(sheet)


def test_delete_cols_worked_example(sheet):
    fill(sheet, [(1, 1), (1, 2), (1, 3), (2, 5)])
    kept = sheet.cell(1, 3)
    sheet.delete_cols(2, 1)
    assert values(sheet) == {(1, 1): "v1/1", (1, 2): "v1/3", (2, 4): "v2/5"}
    assert (kept.row, kept.column) == (1, 2)
    assert_consistent(sheet)


@pytest.mark.parametrize("idx, amount", [(3, 0), (10, 3), (65535, 1)])
def test_delete_cols_that_change_nothing(sheet, idx, amount):
    fill(sheet, [(1, 1), (1, 2), (1, 3), (7, 9)])
    before = values(sheet)
    sheet.delete_cols(idx, amount)
    assert values(sheet) == before


def test_delete_keeps_other_axis(sheet):
    fill(sheet, [(1, 4), (2, 4), (5, 4), (5, 1)])
    sheet.delete_rows(2, 1)
    assert values(sheet) == {(1, 4): "v1/4", (4, 4): "v5/4", (4, 1): "v5/1"}
    sheet.delete_cols(1, 1)
    assert values(sheet) == {(1, 3): "v1/4", (4, 3): "v5/4"}
    assert_consistent(sheet)


def test_delete_on_empty_sheet(sheet):
    sheet.delete_rows(0, 10)
    sheet.delete_cols(0, 10)
    assert sheet.cells == []
    assert repr(sheet) == "Sheet (Sheet1) cells: 0"


def test_band_past_the_end_of_rows(sheet):
    top = 4294967295
    fill(sheet, [(1, 1), (2, 1), (top - 6, 1), (top - 5, 1), (top - 1, 2), (top, 1)])
    kept = sheet.cell(top - 6, 1)
    removed = sheet.cell(top, 1)
    sheet.delete_rows(top - 5, 100)
    assert values(sheet) == {(1, 1): "v1/1", (2, 1): "v2/1", (top - 6, 1): f"v{top - 6}/1"}
    assert (kept.row, removed.row, removed.value) == (top - 6, top, f"v{top}/1")
    assert_consistent(sheet)


def test_band_past_the_end_of_columns(sheet):
    fill(sheet, [(1, 1), (1, 65529), (1, 65530), (2, 65534), (3, 65535)])
    sheet.delete_cols(65530, 100)
    assert values(sheet) == {(1, 1): "v1/1", (1, 65529): "v1/65529"}
    assert_consistent(sheet)


def test_delete_argument_widths(column_of_five):
    with pytest.raises(OverflowError):
        column_of_five.delete_cols(1, 65536)
    with pytest.raises(OverflowError):
        column_of_five.delete_rows(-1, 1)
    with pytest.raises(OverflowError):
        column_of_five.delete_rows(1, 4294967296)
    assert len(column_of_five.cells) == 5


def test_deletion_leaves_layout_alone(sheet):
    fill(sheet, [(r, 1) for r in range(1, 7)])
    sheet.add_merge_cells(2, 4, 1, 3)
    sheet.add_comment(5, 1, "note", "me")
    sheet.set_height_row(5, 40.0)
    sheet.set_width_column(2, 9.0)
    sheet.delete_rows(1, 1)
    sheet.delete_cols(1, 1)
    assert sheet.merge_cells == [(2, 4, 1, 3)]
    assert sheet.comments[0].coordinate == (5, 1)
    assert (sheet.get_height_by_row(5), sheet.get_height_by_row(4)) == (40.0, 20.0)
    assert sheet.get_width_by_column(2) == 9.0
    assert sheet.cells == []
