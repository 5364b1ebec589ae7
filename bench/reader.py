"""Reading a 1,000,000-cell book into a Finder, from its dictionary form and from its Sheet objects, against a
pure-Python rebuild of the same cells as {(row, column): value}.

Run alone: `python bench/reader.py`. The data is model.py's seeded mix. Each time is the median of interleaved
runs (every case once per round), with the collector off while timing and each result freed outside the timed
region. Nothing here uses the worker pool, so no one-core run is needed.
"""

from __future__ import annotations

import gc
import statistics
import time

from _harness import Row, print_summary
from model import CELLS, build_tabrix, make_inputs

from tabrix.readable import create_finder

ROUNDS = 7
NS_PER_CELL_MAX = 100.0
REBUILD_RATIO_MIN = 6.0


class Attributes:
    """A Sheet seen only through the four attributes the reader asks for: the general protocol."""

    def __init__(self, sheet):
        self._sheet = sheet

    name = property(lambda self: self._sheet.name)
    sheet_state = property(lambda self: self._sheet.sheet_state)
    merge_cells = property(lambda self: self._sheet.merge_cells)
    cells = property(lambda self: self._sheet.cells)


def interleaved_medians(cases: dict, rounds: int) -> dict[str, float]:
    """The median seconds of each case over `rounds` rounds that run every case once, in turn."""
    times: dict[str, list[float]] = {name: [] for name in cases}
    for _ in range(rounds):
        for name, case in cases.items():
            gc.collect()
            gc.disable()
            start = time.perf_counter()
            result = case()
            elapsed = time.perf_counter() - start
            gc.enable()
            del result
            times[name].append(elapsed)
    return {name: statistics.median(seconds) for name, seconds in times.items()}


def run() -> list[Row]:
    texts, _ = make_inputs()
    book, _ = build_tabrix(texts)
    del texts
    sheets = book.to_dict()["sheets"]
    through_attributes = [Attributes(s) for s in book.sheets]

    def rebuild():
        return {(c["row"], c["column"]): c["value"] for s in sheets for c in s["cells"]}

    cases = {
        "create_finder(d['sheets'])": lambda: create_finder(sheets),
        "create_finder(book.sheets)": lambda: create_finder(book.sheets),
        "Python rebuild": rebuild,
        "sheets read through attributes": lambda: create_finder(through_attributes),
    }
    # Same cells either way: the readers agree with each other and with the rebuild.
    found = [{(c.row, c.column): c.value for c in f.sheets[0].cells} for f in (cases[n]() for n in list(cases)[:2])]
    assert len(found[0]) == len(rebuild()) == CELLS and found[0].keys() == found[1].keys()
    del found

    median = interleaved_medians(cases, ROUNDS)
    ns = {name: seconds / CELLS * 1e9 for name, seconds in median.items()}
    print(f"reader: {CELLS:,} cells (model.py's mix), median of {ROUNDS} interleaved rounds")
    for name, value in ns.items():
        print(f"  {name:32} {value:7.0f} ns/cell")

    peer = ns["Python rebuild"]
    rows = []
    for name in ("create_finder(d['sheets'])", "create_finder(book.sheets)"):
        ratio = peer / ns[name]
        rows.append(Row(name, f"{ns[name]:.0f} ns/cell", f"rebuild {peer:.0f} ns/cell", f"{ratio:.1f}x",
                        f">= {REBUILD_RATIO_MIN:g}x, <= {NS_PER_CELL_MAX:g} ns/cell",
                        ratio >= REBUILD_RATIO_MIN and ns[name] <= NS_PER_CELL_MAX))
    attributes = ns["sheets read through attributes"]
    ratio = attributes / ns["create_finder(book.sheets)"]
    rows.append(Row("create_finder(book.sheets)", f"{ns['create_finder(book.sheets)']:.0f} ns/cell",
                    f"attributes {attributes:.0f} ns/cell", f"{ratio:.1f}x", "> 1x", ratio > 1))
    return rows


if __name__ == "__main__":
    print_summary(run())
