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


def ns_per_cell(cases: dict) -> dict[str, float]:
    medians = {name: seconds / CELLS * 1e9 for name, seconds in interleaved_medians(cases, ROUNDS).items()}
    for name, value in medians.items():
        print(f"  {name:32} {value:7.0f} ns/cell")
    return medians


def run() -> list[Row]:
    texts, _ = make_inputs()
    book, _ = build_tabrix(texts)
    del texts
    sheets = book.to_dict()["sheets"]
    through_attributes = [Attributes(s) for s in book.sheets]

    def rebuild():
        return {(c["row"], c["column"]): c["value"] for s in sheets for c in s["cells"]}

    for finder in (create_finder(sheets), create_finder(book.sheets), create_finder(through_attributes)):
        assert len(finder.sheets[0].cells) == len(rebuild()) == CELLS

    print(f"reader: {CELLS:,} cells (model.py's mix), median of {ROUNDS} interleaved rounds")
    ns = ns_per_cell({
        "create_finder(d['sheets'])": lambda: create_finder(sheets),
        "create_finder(book.sheets)": lambda: create_finder(book.sheets),
        "Python rebuild": rebuild,
    })
    # The general protocol in rounds of its own: the million Python objects
    # it makes and frees would slow whatever ran next.
    general = ns_per_cell({
        "create_finder(book.sheets)": lambda: create_finder(book.sheets),
        "sheets read through attributes": lambda: create_finder(through_attributes),
    })

    peer = ns["Python rebuild"]
    rows = []
    for name in ("create_finder(d['sheets'])", "create_finder(book.sheets)"):
        ratio = peer / ns[name]
        rows.append(Row(name, f"{ns[name]:.0f} ns/cell", f"rebuild {peer:.0f} ns/cell", f"{ratio:.1f}x",
                        f">= {REBUILD_RATIO_MIN:g}x, <= {NS_PER_CELL_MAX:g} ns/cell",
                        ratio >= REBUILD_RATIO_MIN and ns[name] <= NS_PER_CELL_MAX))
    native, attributes = general["create_finder(book.sheets)"], general["sheets read through attributes"]
    rows.append(Row("create_finder(book.sheets)", f"{native:.0f} ns/cell", f"attributes {attributes:.0f} ns/cell",
                    f"{attributes / native:.1f}x", "> 1x", attributes > native))
    return rows


if __name__ == "__main__":
    print_summary(run())
