import os
import subprocess
import sys
import warnings

import pytest

import tabrix
from helpers import awaiting_child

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


# A fork while another thread lays a readable sheet out for its first search:
# the child has no such thread, so its own first search must lay the sheet out
# itself rather than wait for it. The sheet is one piece of work, laid out on
# the searching thread alone, and its texts are slow to trim.
FORK_WHILE_LAYING_OUT = """
import os, threading, time, warnings
import tabrix
from tabrix.readable import create_finder
book = tabrix.Book()
sheet = book.add_sheet("S")
for row in range(1, 10_001):
    sheet.cell(row, 1, "\\u3000" * 1000)
sheet.cell(10_001, 1, "x")
readable = create_finder(book.to_dict()["sheets"]).get_sheet_index(0)
threading.Thread(target=lambda: readable.find_cells_by_str("x"), daemon=True).start()
time.sleep(0.2)
with warnings.catch_warnings():
    warnings.simplefilter("ignore", DeprecationWarning)
    pid = os.fork()
if pid == 0:
    os._exit(0 if readable.find_cell_by_str("x").row == 10_001 else 1)
""" + awaiting_child("the child waited for a thread it does not have")


@pytest.mark.skipif(not hasattr(os, "fork"), reason="needs fork()")
def test_child_lays_out_a_sheet_its_parent_was_laying_out():
    done = subprocess.run([sys.executable, "-c", FORK_WHILE_LAYING_OUT], capture_output=True, text=True, timeout=180)
    assert (done.stdout.strip(), done.stderr) == ("0", "")
