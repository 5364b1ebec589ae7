import gc
import json

import pytest

from helpers import assert_consistent
from tabrix import Book, Sheet


def names(book):
    return [s.name for s in book.sheets]


def test_new_book(book):
    assert book.sheets == []
    assert repr(book) == "Book, sheets: 0"
    assert str(book) == repr(book)
    assert book.get_sheet_index(0) is None
    assert book.get_sheet_name("") is None


def test_add_sheet(book):
    data = book.add_sheet("Data")
    hidden = book.add_sheet("Data", sheet_state="hidden")
    odd = book.add_sheet(name="", sheet_state="")
    assert type(data) is Sheet
    assert [(s.name, s.sheet_state) for s in book.sheets] == [
        ("Data", "visible"), ("Data", "hidden"), ("", "")]
    assert (hidden.sheet_state, odd.name) == ("hidden", "")
    assert repr(book) == "Book, sheets: 3"
    # The returned object and the book's entry are one sheet.
    data.cell(1, 1, "x")
    assert book.get_sheet_index(0).get_value_cell(1, 1) == "x"
    assert data.get_height_by_row(1) == 20.0
    assert data.get_width_by_column(1) == 22.5


def test_sheet_state_none_is_refused(book):
    with pytest.raises(TypeError) as info:
        book.add_sheet("Data", None)
    assert str(info.value) == "argument 'sheet_state': 'NoneType' object cannot be converted to 'str'"
    with pytest.raises(TypeError) as info:
        book.add_sheet(None)
    assert str(info.value) == "argument 'name': 'NoneType' object cannot be converted to 'str'"
    assert book.sheets == []


def test_get_sheet_name_is_exact(book):
    first = book.add_sheet("A")
    book.add_sheet("A")
    book.add_sheet("Ä")
    first.cell(1, 1, "first")
    assert book.get_sheet_name("A").get_value_cell(1, 1) == "first"
    assert book.get_sheet_name(name="Ä").name == "Ä"
    for missing in ("a", "A ", " A", "", "A\u0308"):
        assert book.get_sheet_name(missing) is None


def test_get_sheet_name_follows_renames(book):
    sheet = book.add_sheet("Old")
    sheet.name = "New"
    assert book.get_sheet_name("Old") is None
    assert book.get_sheet_name("New") is not None


@pytest.mark.parametrize(
    "idx, expected",
    [(0, "S0"), (2, "S2"), (3, None), (-1, None), (-3, None), (2**31 - 1, None), (-(2**31), None),
     (True, "S1")],
    ids=repr,
)
def test_get_sheet_index(book, idx, expected):
    for n in range(3):
        book.add_sheet(f"S{n}")
    found = book.get_sheet_index(idx)
    assert (found.name if found is not None else None) == expected


@pytest.mark.parametrize("idx", [2**31, -(2**31) - 1, 2**40])
def test_get_sheet_index_out_of_i32(book, idx):
    book.add_sheet("S")
    with pytest.raises(OverflowError):
        book.get_sheet_index(idx)


def test_get_sheet_index_type_error(book):
    with pytest.raises(TypeError) as info:
        book.get_sheet_index("0")
    assert str(info.value) == "argument 'idx': 'str' object cannot be interpreted as an integer"


def test_each_call_makes_a_new_sheet_object(book):
    book.add_sheet("S")
    first, second = book.get_sheet_index(0), book.get_sheet_index(0)
    assert first is not second
    first.cell(2, 2, "shared")
    assert second.get_value_cell(2, 2) == "shared"
    assert book.sheets[0] is not book.sheets[0]


def test_sheets_is_a_snapshot(book):
    book.add_sheet("A")
    snapshot = book.sheets
    book.add_sheet("B")
    assert [s.name for s in snapshot] == ["A"]
    assert names(book) == ["A", "B"]
    snapshot.clear()
    assert names(book) == ["A", "B"]


def test_copy_sheet_naming(book):
    book.add_sheet("First")
    book.add_sheet("Second")
    third = book.copy_sheet(book.get_sheet_index(0))
    fourth = book.copy_sheet(sheet=third)
    assert (third.name, fourth.name) == ("Sheet 3", "Sheet 4")
    assert names(book) == ["First", "Second", "Sheet 3", "Sheet 4"]


def test_copy_name_may_repeat(book):
    book.add_sheet("Sheet 2")
    book.copy_sheet(book.get_sheet_index(0))
    assert names(book) == ["Sheet 2", "Sheet 2"]


@pytest.fixture
def source(book):
    sheet = book.add_sheet("Source", "hidden")
    sheet.cell(1, 1, "5")
    sheet.cell(2, 3, "text")
    sheet.add_merge_cells(1, 2, 1, 3)
    sheet.add_comment(1, 1, "note", "alice")
    sheet.set_height_row(1, 30.0)
    sheet.set_hidden_column(2, True)
    return sheet


def test_copy_takes_everything(book, source):
    copy = book.copy_sheet(source)
    assert (copy.name, copy.sheet_state) == ("Sheet 2", "hidden")
    assert [(c.row, c.column, c.value) for c in copy.cells] == [(1, 1, "5"), (2, 3, "text")]
    assert copy.merge_cells == [(1, 2, 1, 3)]
    assert [(c.coordinate, c.text, c.author) for c in copy.comments] == [((1, 1), "note", "alice")]
    assert (copy.get_height_by_row(1), copy.get_hidden_by_column(2)) == (30.0, True)
    assert source.name == "Source"


def test_copy_shares_existing_cells(book, source):
    copy = book.copy_sheet(source)
    copy.cell(1, 1).set_value_integer(99)
    assert source.get_value_cell(1, 1) == "99"
    source.cell(2, 3).formula = "=A1"
    assert copy.cell(2, 3).formula == "=A1"


def test_copy_has_its_own_store_and_layout(book, source):
    copy = book.copy_sheet(source)
    copy.cell(9, 9, "only in copy")
    source.cell(8, 8, "only in source")
    assert source.get_value_cell(9, 9) == "" and len(source.cells) == 3
    assert copy.get_value_cell(8, 8) == "" and len(copy.cells) == 3
    copy.set_height_row(1, 50.0)
    copy.set_width_column(4, 1.0)
    copy.add_merge_cells(7, 7, 7, 7)
    assert source.get_height_by_row(1) == 30.0
    assert source.get_width_by_column(4) == 22.5
    assert source.merge_cells == [(1, 2, 1, 3)]
    copy.name = "Renamed"
    copy.set_sheet_state("visible")
    assert (source.name, source.sheet_state) == ("Source", "hidden")


def test_removal_from_the_copy_keeps_the_source_cell(book, source):
    copy = book.copy_sheet(source)
    copy.delete_cols(1, 1)
    assert copy.get_value_cell(1, 1) == ""
    assert source.get_value_cell(1, 1) == "5"
    assert len(source.cells) == 2


GRID = [(row, col) for row in range(1, 5) for col in range(1, 5)]


@pytest.fixture
def grid(book):
    sheet = book.add_sheet("Grid")
    for row, col in GRID:
        sheet.cell(row, col, f"r{row}c{col}")
    return sheet


def original(place):
    return "r{}c{}".format(*place)


def sheet_text(book, index):
    return json.loads(book.to_json())["sheets"][index]


# A deletion and where a cell is, given its position across the band and
# along it: each case is written once for rows and once for columns.
DELETIONS = [
    pytest.param("delete_rows", lambda across, along: (across, along), id="rows"),
    pytest.param("delete_cols", lambda across, along: (along, across), id="cols"),
]


@pytest.mark.parametrize("delete, place", DELETIONS)
@pytest.mark.parametrize("deleting", [0, 1], ids=["in-source", "in-copy"])
def test_deletion_leaves_the_other_sheet_as_it_was(book, grid, delete, place, deleting):
    sheets = [grid, book.copy_sheet(grid)]
    other = sheets[1 - deleting]
    before = sheet_text(book, 1 - deleting)
    getattr(sheets[deleting], delete)(2, 1)
    assert sheet_text(book, 1 - deleting) == before
    for sheet in sheets:
        assert_consistent(sheet)
    for row, col in GRID:
        letter = "ABCD"[col - 1] + str(row)
        assert other.find_value_by_coords(row, col) == other.find_cell_by_letter(letter).value == original((row, col))
    # A later deletion in the other sheet drops its own band and nothing else.
    getattr(other, delete)(1, 1)
    assert {(c.row, c.column): c.value for c in other.cells} == {
        place(across - 1, along): original(place(across, along)) for across in range(2, 5) for along in range(1, 5)}


@pytest.mark.parametrize("delete, place", DELETIONS)
def test_copies_keep_sharing_what_a_deletion_moved(book, grid, delete, place):
    b, c = book.copy_sheet(grid), book.copy_sheet(grid)
    kept = c.cell(*place(3, 1))
    getattr(grid, delete)(2, 1)
    b.cell(*place(3, 1)).value = "through b"
    assert c.get_value_cell(*place(3, 1)) == "through b"
    assert grid.get_value_cell(*place(2, 1)) == original(place(3, 1))
    # A Cell object follows its record: the cell the deletion moved.
    assert (kept.row, kept.column, kept.value) == (*place(2, 1), original(place(3, 1)))
    kept.value = "through the kept cell"
    assert grid.get_value_cell(*place(2, 1)) == "through the kept cell"
    assert b.get_value_cell(*place(3, 1)) == "through b"
    # Cells no deletion moved stay shared by all three.
    grid.cell(*place(1, 1)).value = "top"
    assert b.get_value_cell(*place(1, 1)) == c.get_value_cell(*place(1, 1)) == "top"


def test_deletion_after_a_copy_was_dropped(book, grid):
    Book().copy_sheet(grid).cell(9, 9, "gone with its book")
    gc.collect()
    grid.delete_rows(1, 1)
    assert grid.get_value_cell(1, 1) == "r2c1"
    assert_consistent(grid)


def test_copy_shares_comments_not_the_list(book, source):
    copy = book.copy_sheet(source)
    copy.comments[0].text = "edited"
    assert source.comments[0].text == "edited"
    copy.add_comment(5, 5, "new", "bob")
    assert len(source.comments) == 1
    assert len(copy.comments) == 2


def test_copy_from_another_book(book, source):
    other = Book()
    other.add_sheet("Existing")
    copy = other.copy_sheet(source)
    assert copy.name == "Sheet 2"
    assert names(other) == ["Existing", "Sheet 2"]
    assert names(book) == ["Source"]
    copy.cell(1, 1).value = "across books"
    assert source.get_value_cell(1, 1) == "across books"


def test_copy_of_a_sheet_from_a_dropped_book(book):
    orphan = Book().add_sheet("Orphan")
    orphan.cell(1, 1, "kept")
    copy = book.copy_sheet(orphan)
    assert (copy.name, copy.get_value_cell(1, 1)) == ("Sheet 1", "kept")


def test_two_books_never_share(book):
    other = Book()
    book.add_sheet("A")
    assert other.sheets == []
