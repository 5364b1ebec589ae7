import os
import warnings

import pytest

import tabrix

# Large enough for the worker pool: a search over this many cells runs in
# pieces on it.
ROWS = 40_000


@pytest.fixture
def large_sheet():
    sheet = tabrix.Book().add_sheet("Large")
    for row in range(1, ROWS + 1):
        sheet.cell(row, 1, str(row))
    return sheet


@pytest.mark.skipif(not hasattr(os, "fork"), reason="needs fork()")
def test_pool_works_in_parent_and_child_after_fork(large_sheet):
    assert len(large_sheet.find_cells_range_rows(1, ROWS)) == ROWS  # the pool exists before the fork
    with warnings.catch_warnings():
        # With the pool shut down before the fork there is no other thread
        # left, so the interpreter has nothing to warn about.
        warnings.simplefilter("error", DeprecationWarning)
        pid = os.fork()
    if pid == 0:
        ok = (len(large_sheet.find_cells_range_rows(10, 20_000)) == 19_991
              and [c.row for c in large_sheet.find_cells_by_str("777")] == [777])
        os._exit(0 if ok else 1)
    _, status = os.waitpid(pid, 0)
    assert os.waitstatus_to_exitcode(status) == 0
    assert [cell.row for cell in large_sheet.find_cells_range_rows(ROWS - 1, ROWS + 5)] == [ROWS - 1, ROWS]
