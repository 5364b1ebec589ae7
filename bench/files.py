"""The file writers on the 1,000,000-cell book of export.py: write_csv
against the csv module writing a ready-made list of rows, and write_json
against to_json plus writing the str to a file. Both sides write to a path
in the same directory; peak memory growth is shown for each.

Run alone: `python bench/files.py`; `--one-core` is the child mode, pinned
to one core, which prints its medians as JSON.
"""

from __future__ import annotations

import csv
import os
import tempfile

from _harness import Row, interleaved_medians, main, one_core, pairing_rows, peak_growth, print_per_cell
from export import CELLS, COLS, ROWS, build_book

import tabrix

ROUNDS = 7
# Minimum peer/tabrix time ratio: each writer must at least beat the obvious
# way; the issue sets no figure, the measured ratios go in the README.
TARGETS = {"write_csv/csv.writer": 1.0, "write_json/to_json + write": 1.0}


def measure() -> dict[str, float]:
    """Medians in seconds, each side in the same interleaved rounds."""
    book = build_book()
    sheet = book.sheets[0]
    rows = [[sheet.get_value_cell(r, c) for c in range(1, COLS + 1)] for r in range(1, ROWS + 1)]
    with tempfile.TemporaryDirectory() as directory:
        paths = {name: os.path.join(directory, name) for name in ("ours.csv", "peer.csv", "ours.json", "peer.json")}

        def csv_module():
            with open(paths["peer.csv"], "w", newline="", encoding="utf-8") as file:
                csv.writer(file).writerows(rows)

        def json_and_write():
            with open(paths["peer.json"], "w", encoding="utf-8") as file:
                file.write(book.to_json())

        sides = {
            "write_csv": lambda: tabrix.write_csv(sheet, paths["ours.csv"]),
            "csv.writer": csv_module,
            "write_json": lambda: tabrix.write_json(book, paths["ours.json"]),
            "to_json + write": json_and_write,
        }
        # Growth first, before earlier rounds leave freed memory to reuse.
        result = {f"{name} growth": peak_growth(fn) for name, fn in sides.items()}
        times, _ = interleaved_medians(list(sides.values()), ROUNDS)
        result.update(zip(sides, times))
        for ours, peer in (("ours.csv", "peer.csv"), ("ours.json", "peer.json")):
            with open(paths[ours], "rb") as a, open(paths[peer], "rb") as b:
                if a.read() != b.read():
                    print(f"  WARNING: {ours} and {peer} differ")
        result["csv MB"] = os.path.getsize(paths["ours.csv"]) / 1e6
        result["json MB"] = os.path.getsize(paths["ours.json"]) / 1e6
    return result


def run() -> list[Row]:
    default, single = measure(), one_core(__file__)
    print(f"files: {CELLS:,} cells ({ROWS:,} x {COLS}) to a path, {default['csv MB']:.0f} MB of CSV, "
          f"{default['json MB']:.0f} MB of JSON; medians of {ROUNDS} interleaved rounds, per cell")
    names = ("write_csv", "csv.writer", "write_json", "to_json + write")
    print_per_cell(default, single, names, CELLS)
    if default["write_csv growth"] is not None:
        print("  peak resident growth: " + ", ".join(f"{name} {default[name + ' growth']:.0f} MB" for name in names))
    return pairing_rows(default, single, TARGETS, CELLS)


if __name__ == "__main__":
    main(measure, run)
