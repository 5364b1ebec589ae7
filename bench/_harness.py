"""Shared pieces of the benchmarks: result rows and the summary table."""

from __future__ import annotations

import gc
import statistics
import time
from contextlib import contextmanager
from dataclasses import dataclass


@dataclass
class Row:
    phase: str
    tabrix: str
    peer: str
    ratio: str
    target: str
    met: bool


@contextmanager
def stopwatch(out: dict, key: str):
    # Collector off while timing: neither side pays for passes triggered by
    # the other's garbage, and the peer (which allocates far more objects) is
    # not charged for its own collections either, so ratios err in its favour.
    gc.collect()
    gc.disable()
    start = time.perf_counter()
    try:
        yield
    finally:
        out[key] = time.perf_counter() - start
        gc.enable()


def best_of(fn, repeat: int) -> tuple[float, object]:
    """The shortest of `repeat` timed calls, and what the last call returned."""
    best, out = float("inf"), None
    for _ in range(repeat):
        t: dict = {}
        with stopwatch(t, "s"):
            out = fn()
        best = min(best, t["s"])
    return best, out


def interleaved_medians(fns, rounds: int) -> tuple[list[float], list[object]]:
    """The median time of each function over `rounds` rounds that call every
    function once in turn, so that a slow spell of the machine hits all sides
    alike; and what each call returned last."""
    times: list[list[float]] = [[] for _ in fns]
    outs: list[object] = [None] * len(fns)
    for _ in range(rounds):
        for i, fn in enumerate(fns):
            t: dict = {}
            with stopwatch(t, "s"):
                outs[i] = fn()
            times[i].append(t["s"])
    return [statistics.median(ts) for ts in times], outs


def print_summary(rows: list[Row]) -> None:
    head = ("phase", "tabrix", "peer", "ratio", "target", "met?")
    cells = [head] + [(r.phase, r.tabrix, r.peer, r.ratio, r.target, "yes" if r.met else "NO") for r in rows]
    widths = [max(len(row[i]) for row in cells) for i in range(len(head))]
    for n, row in enumerate(cells):
        print("  ".join(v.ljust(w) if i == 0 else v.rjust(w) for i, (v, w) in enumerate(zip(row, widths))).rstrip())
        if n == 0:
            print("  ".join("-" * w for w in widths))
