"""Runs every benchmark in order and prints one summary table."""

from __future__ import annotations

import importlib
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from _harness import print_summary  # noqa: E402

# Each module has run() -> list[Row] and can also be run on its own.
BENCHMARKS = ["call_overhead", "model", "export", "files", "xlsx", "search", "literal_search", "reader", "interrupt"]


def main() -> None:
    rows = []
    start = time.perf_counter()
    for name in BENCHMARKS:
        rows += importlib.import_module(name).run()
        print()
    print(f"summary ({time.perf_counter() - start:.0f} s)")
    print_summary(rows)


if __name__ == "__main__":
    main()
