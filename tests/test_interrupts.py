"""Ctrl-C during long calls, and interpreter exit while threads are inside
calls that released the interpreter lock. Each case runs in a child
interpreter: a signal or an abort must not reach the test run."""

import select
import signal
import subprocess
import sys
import textwrap
import time

import pytest

# Texts of nothing but ideographic spaces make every cell slow to trim, and
# names of them slow to match, so that a search over as many items as the
# worker pool takes at once lasts seconds.
BUILD = """
import tabrix
from tabrix.readable import create_finder, find_cells_by_str
ROWS = 20_000
space = "\\u3000" * 3000
book = tabrix.Book()
sheet = book.add_sheet("S")
for row in range(1, ROWS + 1):
    sheet.cell(row, 1, space)
"""
READABLE = "readable = create_finder(book.to_dict()['sheets']).get_sheet_index(0)\n"
# The first search of a readable sheet trims every text once, to lay the sheet
# out; texts a sixth as long let it lay the sheet out again, after the stop,
# in a few seconds.
LAID_OUT = ("laid_out = create_finder([dict(name='S', sheet_state='', merge_cells=[], cells=[dict(row=row, column=1, "
            "value=space[:500], formula=None, data_type='s') for row in range(1, ROWS + 1)])]).get_sheet_index(0)\n")
# A laid-out sheet of few cells whose texts are trimmed again at every
# search, their white space at the front being too long to keep: small
# enough that its size alone would not have the search watched.
UNTOLD = ("untold = create_finder([dict(name='S', sheet_state='', merge_cells=[], cells=[dict(row=row, column=1, "
          "value=space * 8 + 'x', formula=None, data_type='s') for row in range(1, 901)])]).get_sheet_index(0)\n"
          "untold.find_cells_by_regex('x')\n")
FINDER = "finder = create_finder([dict(name=space[:300], sheet_state='', merge_cells=[], cells=[])] * ROWS)\n"

# setup, the call to stop, and what must hold after it
CALLS = {
    "Sheet method": ("", "sheet.find_cells_by_str('x')", ""),
    # Stopped while the first search lays the sheet out: what it laid out so
    # far is not kept, and the next search lays out every cell.
    "ReadableSheet method": (LAID_OUT, "laid_out.find_cells_by_str('x')",
                             "assert len(laid_out.find_cells_by_str('')) == ROWS"),
    "ReadableSheet method, laid out": (UNTOLD, "untold.find_cells_by_str('y')", ""),
    "module function": (READABLE, "find_cells_by_str('x', readable.cells)", ""),
    "Finder search": (FINDER, "finder.find_sheet_by_regex(r'\\p{Zs}*\\p{Zs}*\\P{Zs}')", ""),
}


def child(source):
    return subprocess.Popen(
        [sys.executable, "-c", textwrap.dedent(source)],
        stdin=subprocess.DEVNULL,
        stdout=subprocess.PIPE,
        stderr=subprocess.PIPE,
        text=True,
    )


def read_line(process, timeout):
    ready, _, _ = select.select([process.stdout], [], [], timeout)
    assert ready, "the child said nothing in time"
    return process.stdout.readline().strip()


@pytest.mark.parametrize(("setup", "call", "after"), CALLS.values(), ids=CALLS.keys())
def test_ctrl_c_stops_a_long_call_and_leaves_nothing_locked(setup, call, after):
    process = child(
        BUILD
        + setup
        + f"""
print("calling", flush=True)
try:
    {call}
    print("finished", flush=True)
except KeyboardInterrupt:
    print("interrupted", flush=True)
# The sheet takes writes and searches again: no lock was left held.
sheet.cell(1, 1, "ok")
assert sheet.find_cell_by_str("ok").row == 1
{after}
print("unlocked", flush=True)
"""
    )
    try:
        assert read_line(process, 120) == "calling"
        time.sleep(0.3)
        process.send_signal(signal.SIGINT)
        sent = time.monotonic()
        assert read_line(process, 60) == "interrupted"
        latency = time.monotonic() - sent
        assert read_line(process, 60) == "unlocked"
    finally:
        process.kill()
        _, errors = process.communicate()
    assert errors == ""
    # Generous: the machines are shared. The benchmark reports the real figure.
    assert latency < 2.0


EXIT_WHILE_SEARCHING = """
import threading, time, tabrix
from tabrix.readable import create_finder, find_cells_by_regex
book = tabrix.Book()
sheet = book.add_sheet("S")
for row in range(1, 20_001):
    sheet.cell(row, 1, f"text {row}")
readable = create_finder(book.to_dict()["sheets"]).get_sheet_index(0)
cells = readable.cells
calls = [
    lambda: readable.find_cells_by_regex("9"),
    lambda: readable.get_cells_by_range(2, 19_000),
    lambda: find_cells_by_regex("x", cells),
]
for call in calls:
    threading.Thread(target=lambda call=call: [call() for _ in iter(int, 1)], daemon=True).start()
time.sleep(0.2)
"""


def test_exit_while_daemon_threads_search():
    # Before the fix most runs aborted: the interpreter's forced unwind of
    # the threads met a frame that could not let it pass.
    for _ in range(5):
        process = child(EXIT_WHILE_SEARCHING)
        out, errors = process.communicate(timeout=120)
        assert (process.returncode, errors) == (0, "")
