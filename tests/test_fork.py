import os
import warnings

import pytest

import tabrix

# Large enough for the worker pool: a copied sheet shares its cells, so its
# listings read every cell's coordinate in parallel.
ROWS = 40_000


@pytest.fixture
def shared_sheet():
    book = tabrix.Book()
    source = book.add_sheet("Source")
    for row in range(1, ROWS + 1):
        source.cell(row, 1, str(row))
    return book.copy_sheet(source)


@pytest.mark.skipif(not hasattr(os, "fork"), reason="needs fork()")
def test_pool_works_in_parent_and_child_after_fork(shared_sheet):
    assert len(shared_sheet.cells) == ROWS  # the pool exists before the fork
    with warnings.catch_warnings():
        # With the pool shut down before the fork there is no other thread
        # left, so the interpreter has nothing to warn about.
        warnings.simplefilter("error", DeprecationWarning)
        pid = os.fork()
    if pid == 0:
        ok = len(shared_sheet.get_cells_by_range(10, 20_000)) == 19_991 and len(shared_sheet.cells) == ROWS
        os._exit(0 if ok else 1)
    _, status = os.waitpid(pid, 0)
    assert os.waitstatus_to_exitcode(status) == 0
    assert [cell.row for cell in shared_sheet.get_cells_by_range(ROWS - 1)] == [ROWS - 1, ROWS]
