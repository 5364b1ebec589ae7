"""Searching a 1,000,000-cell read-only sheet against plain-Python loops over the same cells held by openpyxl.

Run alone: `python bench/search.py`. The data is model.py's seeded mix.
"""

from __future__ import annotations

import random
import threading
from collections import Counter

from _harness import Row, best_of, print_summary, stopwatch
from model import COLS, ROWS, SEED, build_openpyxl, build_tabrix, make_inputs

from tabrix import readable

REPEAT = 3
LITERAL = "e b"  # in about 1% of the cells ("blue beta", "closed box", ...)
EQUAL = "total"  # trimmed: "total " counts too
COLUMN, PICKED_ROWS = 7, 1_000
THREAD_RUNS = 20


def where(found) -> list[tuple[int, int]]:
    found = found if isinstance(found, list) else [found] if found is not None else []
    return [(c.row, c.column) for c in found]


def last_unique(texts) -> str:
    """A text that occurs once, as close to the end of the sheet as possible."""
    counts = Counter(t.strip() for row in texts for t in row)
    return next(t.strip() for row in reversed(texts) for t in reversed(row) if counts[t.strip()] == 1)


def threaded_wall(search, threads: int) -> float:
    # The barrier lines the threads up so the wall time covers their overlap only.
    start = threading.Barrier(threads + 1)
    runs = THREAD_RUNS // threads

    def work():
        start.wait()
        for _ in range(runs):
            search(LITERAL)

    pool = [threading.Thread(target=work) for _ in range(threads)]
    for th in pool:
        th.start()
    t: dict = {}
    with stopwatch(t, "s"):
        start.wait()
        for th in pool:
            th.join()
    return t["s"]


def run() -> list[Row]:
    texts, typed = make_inputs()
    book, _ = build_tabrix(texts)
    sheet = readable.create_finder(book.to_dict()["sheets"]).sheets[0]
    del book
    _, ws = build_openpyxl(typed)
    # The peer gets its cells pre-flattened outside the timing (iter_rows alone
    # costs about as much as a search), which errs in its favour. It still
    # calls str(value) per cell on every search: openpyxl keeps typed values,
    # and text is what is searched, as a user of it would have to do.
    op_cells = [c for row in ws.iter_rows() for c in row]
    unique = last_unique(texts)
    rows = sorted(random.Random(SEED).sample(range(1, ROWS + 1), PICKED_ROWS))
    print(f"search: {ROWS:,} rows x {COLS} columns = {len(op_cells):,} cells (model.py's mix, seed {SEED}), "
          f"best of {REPEAT}; openpyxl side: Python loops over a pre-flattened cell list")

    phases = [
        (f"contains {LITERAL!r}", lambda: sheet.find_cells_by_regex(LITERAL),
         lambda: [c for c in op_cells if LITERAL in str(c.value)]),
        (f"equals {EQUAL!r}", lambda: sheet.find_cells_by_str(EQUAL),
         lambda: [c for c in op_cells if str(c.value).strip() == EQUAL]),
        (f"first {unique!r}", lambda: sheet.find_cell_by_str(unique),
         lambda: next((c for c in op_cells if str(c.value).strip() == unique), None)),
        # The peer reads the 1,000 cells directly by coordinate, its natural way.
        (f"col {COLUMN}, {PICKED_ROWS:,} rows", lambda: sheet.find_values_by_col_rows(COLUMN, rows),
         lambda: [str(ws.cell(row=r, column=COLUMN).value) for r in rows]),
    ]
    out = []
    print(f"  {'phase':24} {'tabrix':>10} {'openpyxl':>10} {'ratio':>8} {'found':>8}")
    for name, ours, theirs in phases:
        t_ours, got = best_of(ours, REPEAT)
        t_peer, want = best_of(theirs, REPEAT)
        # Read-back date-times use ISO's "T" where str(datetime) puts a space.
        same = [v.replace("T", " ") for v in got] == want if name.startswith("col") else where(got) == where(want)
        n = len(got) if isinstance(got, list) else int(got is not None)
        print(f"  {name:24} {t_ours * 1e3:8.1f}ms {t_peer * 1e3:8.1f}ms {t_peer / t_ours:7.1f}x {n:8,}"
              + ("" if same else "  WARNING: results differ"))
        out.append(Row(f"search {name}", f"{t_ours * 1e3:.1f} ms", f"{t_peer * 1e3:.1f} ms",
                       f"{t_peer / t_ours:.1f}x", "-", True))
    del op_cells, ws

    cells = sheet.cells  # the caller's list, built once outside the timing
    t_func, got = best_of(lambda: readable.find_cells_by_regex(LITERAL, cells), REPEAT)
    t_meth, want = best_of(lambda: sheet.find_cells_by_regex(LITERAL), REPEAT)
    print(f"  module function over a {len(cells):,}-cell list {t_func * 1e3:.1f} ms, method {t_meth * 1e3:.1f} ms"
          f" (method/function {t_meth / t_func:.2f}x)" + ("" if where(got) == where(want) else "  WARNING: differ"))
    out.append(Row("search function vs method", f"{t_func * 1e3:.1f} ms", f"method {t_meth * 1e3:.1f} ms",
                   f"{t_meth / t_func:.2f}x", "-", True))

    one = min(threaded_wall(sheet.find_cells_by_regex, 1) for _ in range(REPEAT))
    two = min(threaded_wall(sheet.find_cells_by_regex, 2) for _ in range(REPEAT))
    print(f"  {THREAD_RUNS} x find_cells_by_regex: 1 thread {one * 1e3:.1f} ms, "
          f"2 threads x {THREAD_RUNS // 2} {two * 1e3:.1f} ms, speed-up {one / two:.2f}x")
    out.append(Row("search 2 threads vs 1", f"{two * 1e3:.1f} ms", f"1 thread {one * 1e3:.1f} ms",
                   f"{one / two:.2f}x", "-", True))
    return out


if __name__ == "__main__":
    print_summary(run())
