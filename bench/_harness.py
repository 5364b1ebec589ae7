"""Shared pieces of the benchmarks: result rows and the summary table."""

from __future__ import annotations

import gc
import json
import shutil
import statistics
import subprocess
import sys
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
    alike; and what each call returned last. The previous result is freed
    before the next call is timed, never inside it."""
    times: list[list[float]] = [[] for _ in fns]
    outs: list[object] = [None] * len(fns)
    for _ in range(rounds):
        for i, fn in enumerate(fns):
            outs[i] = None
            t: dict = {}
            with stopwatch(t, "s"):
                out = fn()
            outs[i] = out
            del out
            times[i].append(t["s"])
    return [statistics.median(ts) for ts in times], outs


def one_core(script: str, *args: str) -> object | None:
    """What `script --one-core ARGS` prints last, as JSON, run pinned to one
    core with `taskset -c 0`; None where there is no taskset. Work that uses
    the worker pool is measured both ways: the pool must not be all of it."""
    if shutil.which("taskset") is None:
        return None
    child = subprocess.run(["taskset", "-c", "0", sys.executable, script, "--one-core", *args],
                           capture_output=True, text=True, check=True)
    return json.loads(child.stdout.splitlines()[-1])


def main(measure, run) -> None:
    """A bench script run on its own: with `--one-core`, what `measure()`
    gives, as JSON for `one_core`; otherwise the summary of `run()`."""
    if sys.argv[1:] == ["--one-core"]:
        print(json.dumps(measure()))
    else:
        print_summary(run())


def resident_megabytes(field: str) -> float | None:
    """VmRSS or VmHWM (the peak) of this process, where Linux tells them."""
    try:
        with open("/proc/self/status") as status:
            for line in status:
                if line.startswith(field + ":"):
                    return int(line.split()[1]) / 1024
    except OSError:
        pass
    return None


def peak_growth(fn) -> float | None:
    """How far the resident memory rose above where it was while fn() ran."""
    try:
        with open("/proc/self/clear_refs", "w") as refs:
            refs.write("5")  # the peak starts again from here
    except OSError:
        return None
    before = resident_megabytes("VmRSS")
    out = fn()
    peak = resident_megabytes("VmHWM")
    del out
    return None if before is None or peak is None else peak - before


def ms(seconds: float) -> str:
    return f"{seconds * 1e3:.1f} ms"


def per_cell(seconds: float, cells: int) -> str:
    return f"{seconds / cells * 1e9:.0f} ns"


def print_per_cell(default: dict[str, float], single: dict[str, float] | None, names, cells: int) -> None:
    """A line for each run, as measured and, when there is one, on one core:
    the time per cell of each of `names`."""
    for label, m in (("2 cores", default), ("one core", single)):
        if m is not None:
            print(f"  {label:9}" + "".join(f"  {name} {per_cell(m[name], cells)}" for name in names))


def pairing_rows(default: dict[str, float], single: dict[str, float] | None, targets: dict[str, float],
                 cells: int) -> list[Row]:
    """A row for each "ours/peer" pairing of `targets`, as measured and, when
    there is a one-core run, on one core: both times per cell and the ratio,
    against the least ratio the pairing is set."""
    rows = []
    for label, m in (("", default), (", one core", single)):
        if m is None:
            continue
        for pairing, target in targets.items():
            ours, peer = pairing.split("/")
            ratio = m[peer] / m[ours]
            rows.append(Row(f"{ours}{label}", f"{per_cell(m[ours], cells)}/cell",
                            f"{peer} {per_cell(m[peer], cells)}/cell", f"{ratio:.2f}x", f">= {target:g}x",
                            ratio >= target))
    return rows


def side_by_side(phase: str, width: int, m: dict, one: dict | None, shown) -> str:
    """One line of a table: a phase's times shown by `shown`, ours, the
    peer's and their ratio, as measured and, when there is one, on one core."""
    line = f"  {phase:{width}}"
    for run in (m, one) if one else (m,):
        line += f" {shown(run['tabrix']):>10} {shown(run['peer']):>10} {run['peer'] / run['tabrix']:6.2f}x  "
    return line.rstrip()


def print_summary(rows: list[Row]) -> None:
    head = ("phase", "tabrix", "peer", "ratio", "target", "met?")
    cells = [head] + [(r.phase, r.tabrix, r.peer, r.ratio, r.target, "yes" if r.met else "NO") for r in rows]
    widths = [max(len(row[i]) for row in cells) for i in range(len(head))]
    for n, row in enumerate(cells):
        print("  ".join(v.ljust(w) if i == 0 else v.rjust(w) for i, (v, w) in enumerate(zip(row, widths))).rstrip())
        if n == 0:
            print("  ".join("-" * w for w in widths))
