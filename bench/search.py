"""Searching a 1,000,000-cell read-only sheet against plain-Python loops over the same cells held by openpyxl.

Both sides run in interleaved rounds and the medians are compared, in time
per cell of the sheet; the set runs as is (the worker pool on every core) and
again in a child process pinned to one core with `taskset -c 0`. The first
search of a readable sheet lays the sheet out for searching: it is timed on
its own, on a sheet that has not been searched yet, with what it adds to the
resident memory.

Run alone: `python bench/search.py`. The data is model.py's seeded mix.
`--one-core` is the child mode, which prints its figures as JSON.
"""

from __future__ import annotations

import random
import statistics
import threading
from collections import Counter

from _harness import Row, interleaved_medians, main, ms, one_core, side_by_side, stopwatch
from model import CELLS, COLS, ROWS, SEED, build_openpyxl, build_tabrix, make_inputs, resident_bytes

from tabrix import readable

ROUNDS = 5
LITERAL = "e b"  # in about 1% of the cells ("blue beta", "closed box", ...)
EQUAL = "total"  # trimmed: "total " counts too
COLUMN, PICKED_ROWS = 7, 1_000
THREAD_RUNS = 20
# The scans the goal is set for: at most this many nanoseconds per cell.
TARGET_NS = 8.0
TARGETED = ("contains", "equals", "first")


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


def measure() -> dict[str, dict]:
    """Seconds per phase (medians), over sheets built here."""
    texts, typed = make_inputs()
    book, _ = build_tabrix(texts)
    sheets = book.to_dict()["sheets"]
    del book
    sheet = readable.create_finder(sheets).sheets[0]
    out: dict[str, dict] = {}
    t: dict = {}
    before = resident_bytes()
    with stopwatch(t, "s"):
        sheet.find_cells_by_regex(LITERAL)
    out["first search of the sheet"] = {"tabrix": t["s"], "bytes": resident_bytes() - before}
    del sheets

    _, ws = build_openpyxl(typed)
    # The peer gets its cells pre-flattened outside the timing (iter_rows alone
    # costs about as much as a search), which errs in its favour. It still
    # calls str(value) per cell on every search: openpyxl keeps typed values,
    # and text is what is searched, as a user of it would have to do.
    op_cells = [c for row in ws.iter_rows() for c in row]
    unique = last_unique(texts)
    rows = sorted(random.Random(SEED).sample(range(1, ROWS + 1), PICKED_ROWS))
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
    for name, ours, theirs in phases:
        (t_ours, t_peer), (got, want) = interleaved_medians([ours, theirs], ROUNDS)
        # Read-back date-times use ISO's "T" where str(datetime) puts a space.
        same = [v.replace("T", " ") for v in got] == want if name.startswith("col") else where(got) == where(want)
        found = len(got) if isinstance(got, list) else int(got is not None)
        out[name] = {"tabrix": t_ours, "peer": t_peer, "found": found, "same": same}
    del op_cells, ws

    cells = sheet.cells  # the caller's list, built once outside the timing
    (t_func, t_meth), (got, want) = interleaved_medians(
        [lambda: readable.find_cells_by_regex(LITERAL, cells), lambda: sheet.find_cells_by_regex(LITERAL)], ROUNDS)
    out["module function vs method"] = {"tabrix": t_meth, "peer": t_func, "same": where(got) == where(want)}

    one, two = [], []
    for _ in range(ROUNDS):
        one.append(threaded_wall(sheet.find_cells_by_regex, 1))
        two.append(threaded_wall(sheet.find_cells_by_regex, 2))
    out["2 threads vs 1"] = {"tabrix": statistics.median(two), "peer": statistics.median(one), "same": True}
    return out


def ns(seconds: float) -> str:
    return f"{seconds / CELLS * 1e9:.1f} ns"


def run() -> list[Row]:
    print(f"search: {ROWS:,} rows x {COLS} columns = {CELLS:,} cells (model.py's mix, seed {SEED}); "
          f"medians of {ROUNDS} interleaved rounds, per cell of the sheet; openpyxl side: Python loops over a "
          f"pre-flattened cell list")
    default, single = measure(), one_core(__file__)
    print(f"  {'phase':28} {'tabrix':>10} {'openpyxl':>10} {'ratio':>7}   "
          f"{'1 core':>10} {'openpyxl':>10} {'ratio':>7}  {'found':>8}")
    rows = []
    for phase, m in default.items():
        if "peer" not in m or phase.startswith(("module", "2 threads")):
            continue
        one = single and single[phase]
        print(side_by_side(phase, 28, m, one, ns) + f" {m['found']:8,}"
              + ("" if m["same"] else "  WARNING: results differ"))
        targeted = phase.startswith(TARGETED)
        per_cell = m["tabrix"] / CELLS * 1e9
        rows.append(Row(f"search {phase}", f"{ns(m['tabrix'])}/cell", f"{ns(m['peer'])}/cell",
                        f"{m['peer'] / m['tabrix']:.1f}x", f"<= {TARGET_NS:g} ns" if targeted else "-",
                        per_cell <= TARGET_NS or not targeted))
        if one:
            rows.append(Row(f"search, 1 core: {phase}", f"{ns(one['tabrix'])}/cell", f"{ns(one['peer'])}/cell",
                            f"{one['peer'] / one['tabrix']:.1f}x", "-", True))
    if single is None:
        print("  (no taskset here: no one-core run)")

    for phase in ("first search of the sheet", "module function vs method", "2 threads vs 1"):
        m, one = default[phase], single and single[phase]
        if "peer" not in m:
            grown = f"{m['bytes'] / CELLS:.0f} B/cell"
            line = (f"  {phase}: {ms(m['tabrix'])}" + (f", 1 core {ms(one['tabrix'])}" if one else "")
                    + f"; the process grew by {grown}")
            rows.append(Row(phase, f"{ms(m['tabrix'])}, +{grown}", "-", "-", "-", True))
        else:
            line = (f"  {phase}: {ms(m['tabrix'])} against {ms(m['peer'])} ({m['peer'] / m['tabrix']:.2f}x)"
                    + (f", 1 core {ms(one['tabrix'])} against {ms(one['peer'])}" if one else "")
                    + ("" if m["same"] else "  WARNING: results differ"))
            rows.append(Row(phase, ms(m["tabrix"]), ms(m["peer"]), f"{m['peer'] / m['tabrix']:.2f}x", "-", True))
        print(line)
    return rows


if __name__ == "__main__":
    main(measure, run)
