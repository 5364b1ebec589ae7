"""The number format engine: 1,000,000 numbers shown through one code, per
number, against Python's own format(x, ",.2f") of the same numbers.

The engine is timed in a small C++ program built here against the core's
sources (what the XLSX, HTML and CSV writers call for each cell); the peer
in Python, in the same interleaved rounds. tabrix.format_value, which parses
the code on every call, is shown beside them for what a Python caller pays.

Run alone: `python bench/number_format.py`; `--one-core` is the child mode,
pinned to one core, which prints its medians as JSON.
"""

from __future__ import annotations

import json
import random
import shutil
import statistics
import subprocess
import tempfile
import time
from array import array
from pathlib import Path

from _harness import Row, main, one_core

import tabrix

ROOT = Path(__file__).resolve().parents[1]
NUMBERS = 1_000_000
ROUNDS = 7
SEED = 20240131
TARGET_NS = 60
# Codes a report uses; the first is the one the target is set for.
CODES = ["#,##0.00", "0.00%", "General", "yyyy-mm-dd"]


def build(directory: Path) -> Path:
    """The timing program, optimised as the package's own build is."""
    sources = [ROOT / "core/text/number_format.cpp", *sorted((ROOT / "core/text/number_format").glob("*.cpp")),
               ROOT / "core/text/datetime.cpp", ROOT / "core/utils.cpp"]
    program = directory / "number_format"
    subprocess.run(["g++", "-std=c++20", "-O3", "-DNDEBUG", f"-I{ROOT}", str(ROOT / "bench/number_format.cpp"),
                    *map(str, sources), "-o", str(program)], check=True)
    return program


def numbers() -> list[float]:
    """Money-like amounts: two decimals, a seventh of them negative, most below a million."""
    rng = random.Random(SEED)
    return [round(rng.uniform(-150_000, 900_000), 2) for _ in range(NUMBERS)]


def python_format(values: list[float]) -> float:
    start = time.perf_counter()
    for x in values:
        format(x, ",.2f")
    return time.perf_counter() - start


def format_value(values: list[float]) -> float:
    show = tabrix.format_value
    start = time.perf_counter()
    for x in values:
        show(x, "#,##0.00")
    return time.perf_counter() - start


def measure() -> dict[str, float]:
    """Median nanoseconds per number of each side, over interleaved rounds."""
    values = numbers()
    assert tabrix.format_value(values[0], "#,##0.00") == format(values[0], ",.2f")
    times: dict[str, list[float]] = {}
    with tempfile.TemporaryDirectory() as scratch:
        directory = Path(scratch)
        program = build(directory)
        data = directory / "values"
        data.write_bytes(array("d", values).tobytes())
        for _ in range(ROUNDS):
            for code in CODES:
                # One round a run: the program's start and its reading of the file are not timed.
                out = subprocess.run([str(program), code, str(data), "1"], check=True, capture_output=True, text=True)
                times.setdefault(code, []).append(json.loads(out.stdout)[0])
            times.setdefault("format(x, ',.2f')", []).append(python_format(values))
            times.setdefault("format_value", []).append(format_value(values))
    return {name: statistics.median(t) / NUMBERS * 1e9 for name, t in times.items()}


def run() -> list[Row]:
    if shutil.which("g++") is None:
        print("number formats: needs g++, skipped")
        return []
    default, single = measure(), one_core(__file__)
    print(f"number formats: {NUMBERS:,} numbers, medians of {ROUNDS} interleaved rounds, per number")
    for label, m in (("2 cores", default), ("one core", single)):
        if m is not None:
            print(f"  {label:9}" + "".join(f"  {name} {ns:.1f} ns" for name, ns in m.items()))
    rows = []
    for label, m in (("", default), (", one core", single)):
        if m is None:
            continue
        ours, peer = m["#,##0.00"], m["format(x, ',.2f')"]
        rows.append(Row(f"number format #,##0.00{label}", f"{ours:.1f} ns", f"format(x, ',.2f') {peer:.1f} ns",
                        f"{peer / ours:.2f}x", f"<= {TARGET_NS} ns", ours <= TARGET_NS))
    return rows


if __name__ == "__main__":
    main(measure, run)
