import sys
import threading

import pytest

from tabrix import Book

ROWS = 150
WRITERS = 4
READS = 60
OWN_ROWS = 80
OWN_DELETES = 40


def expected(row, col):
    return str(col * 10000 + row)


@pytest.fixture
def busy_switching():
    # Switch threads as often as possible so calls interleave.
    old = sys.getswitchinterval()
    sys.setswitchinterval(1e-6)
    yield
    sys.setswitchinterval(old)


def run_all(targets):
    errors = []
    barrier = threading.Barrier(len(targets))

    def guarded(target):
        try:
            barrier.wait()
            target()
        except BaseException as exc:  # reported from the main thread
            errors.append(exc)

    threads = [threading.Thread(target=guarded, args=(t,)) for t in targets]
    for t in threads:
        t.start()
    for t in threads:
        t.join(timeout=600)
    assert not any(t.is_alive() for t in threads), "a thread never finished"
    if errors:
        raise errors[0]


def test_threads_share_sheets(busy_switching):
    book = Book()
    book.add_sheet("Shared")
    book.add_sheet("Own")

    def writer(col):
        def work():
            sheet = book.get_sheet_name("Shared")  # a wrapper of its own
            for row in range(1, ROWS + 1):
                sheet.cell(row, col, expected(row, col))
                if row % 10 == 0:
                    # Same value again, through a Cell object and its own lock.
                    sheet.cell(row, col).set_value_integer(int(expected(row, col)))
            sheet.set_width_column(col, float(col))
            sheet.add_comment(0, col, f"done {col}", f"writer {col}")
        return work

    def reader():
        sheet = book.sheets[0]
        for _ in range(READS):
            listed = [(c.row, c.column, c.value) for c in sheet.cells]
            places = [(r, c) for r, c, _ in listed]
            assert places == sorted(set(places))
            for r, c, v in listed:
                assert v == expected(r, c)
            ranged = sheet.get_cells_by_range(1, ROWS, 2, 3)
            assert all(2 <= c.column <= 3 for c in ranged)
            assert all(c.value == expected(c.row, c.column) for c in ranged)
            assert sheet.max_row <= ROWS
            assert sheet.max_column <= WRITERS
            v = sheet.get_value_cell(ROWS, 1)
            assert v in ("", expected(ROWS, 1))

    def deleter():
        sheet = book.get_sheet_index(1)
        for row in range(1, OWN_ROWS + 1):
            sheet.cell(row, 1, str(row))
        for n in range(OWN_DELETES):
            sheet.delete_rows(1, 1)
            assert sheet.get_value_cell(1, 1) == str(n + 2)

    run_all([writer(k + 1) for k in range(WRITERS)] + [reader, reader, deleter])

    shared = book.get_sheet_name("Shared")
    assert [(c.row, c.column, c.value) for c in shared.cells] == [
        (r, c, expected(r, c)) for r in range(1, ROWS + 1) for c in range(1, WRITERS + 1)]
    assert (shared.max_row, shared.max_column) == (ROWS, WRITERS)
    assert [shared.get_width_by_column(c) for c in range(1, WRITERS + 1)] == [1.0, 2.0, 3.0, 4.0]
    assert sorted((c.coordinate, c.text) for c in shared.comments) == [
        ((0, c), f"done {c}") for c in range(1, WRITERS + 1)]

    own = book.get_sheet_name("Own")
    assert [(c.row, c.value) for c in own.cells] == [
        (r, str(r + OWN_DELETES)) for r in range(1, OWN_ROWS - OWN_DELETES + 1)]
    assert repr(book) == "Book, sheets: 2"


def test_threads_edit_one_cell_through_many_objects(busy_switching):
    book = Book()
    sheet = book.add_sheet("S")
    sheet.cell(1, 1, "0")
    rounds = 300

    def bump(kind):
        def work():
            mine = book.get_sheet_index(0).cell(1, 1)
            for i in range(rounds):
                if kind == "text":
                    mine.value = str(i)
                elif kind == "number":
                    mine.set_value_number(float(i) + 0.5)
                else:
                    mine.formula = f"=A{i}"
                # Each write is whole: value, kind and code always agree.
                code = mine.data_type
                assert code in ("n", "f")
                assert mine.is_value_integer or mine.is_value_numeric
        return work

    run_all([bump("text"), bump("number"), bump("formula")])
    final = sheet.cell(1, 1)
    assert final.value in (str(rounds - 1), f"{rounds - 1}.5")
    assert len(sheet.cells) == 1


def test_threads_delete_in_copies_of_one_sheet(busy_switching):
    book = Book()
    source = book.add_sheet("Source")
    for row in range(1, OWN_ROWS + 1):
        source.cell(row, 1, str(row))

    def deleter():
        mine = book.copy_sheet(source)
        for n in range(OWN_DELETES):
            Book().copy_sheet(mine)  # joins the family and leaves it again at once
            mine.delete_rows(1, 1)
            assert mine.get_value_cell(1, 1) == str(n + 2)
        assert [(c.row, c.value) for c in mine.cells] == [
            (r, str(r + OWN_DELETES)) for r in range(1, OWN_ROWS - OWN_DELETES + 1)]

    run_all([deleter] * WRITERS)
    assert [(c.row, c.value) for c in source.cells] == [(r, str(r)) for r in range(1, OWN_ROWS + 1)]
