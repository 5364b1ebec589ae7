"""Reading a 1,000,000-cell document back into a writable book: load_book
against json.loads of the same text alone, and against json.loads followed
by rebuilding the book cell by cell through the Python API.

Run alone: `python bench/load_book.py`. Reading runs on one thread, so there
is no one-core run.
"""

from __future__ import annotations

import json

from _harness import Row, interleaved_medians, print_summary
from export import CELLS, ROWS, COLS, build_book

import tabrix

ROUNDS = 5
# load_book must beat json.loads alone, which makes no book at all.
TARGETS = {"json.loads": 1.0, "json.loads + rebuild": 4.0}


def rebuild(form: dict) -> tabrix.Book:
    """The book of a dictionary form, made through the public API."""
    book = tabrix.Book()
    for sheet_form in form["sheets"]:
        cell = book.add_sheet(sheet_form["name"], sheet_form["sheet_state"]).cell
        for item in sheet_form["cells"]:
            value = item["value"]
            if isinstance(value, float):
                cell(item["row"], item["column"]).set_value_number(value)
            elif isinstance(value, str) and item["data_type"] == "d":
                cell(item["row"], item["column"], value.replace("T", " "))
            else:
                cell(item["row"], item["column"], value if value is None else str(value))
    return book


def measure() -> dict[str, float]:
    text = build_book().to_json()
    (load_book, loads, loads_rebuild), outs = interleaved_medians(
        [lambda: tabrix.load_book(text), lambda: json.loads(text), lambda: rebuild(json.loads(text))], ROUNDS)
    if not outs[0].to_json() == text == outs[2].to_json():
        print("  WARNING: the books differ")
    del outs
    return {"load_book": load_book, "json.loads": loads, "json.loads + rebuild": loads_rebuild,
            "megabytes": len(text.encode()) / 1e6}


def run() -> list[Row]:
    m = measure()
    print(f"load_book: {CELLS:,} cells ({ROWS:,} x {COLS}), {m['megabytes']:.0f} MB of JSON; "
          f"medians of {ROUNDS} interleaved rounds")
    print("  " + "  ".join(f"{name} {m[name] * 1e3:.0f} ms" for name in ("load_book", *TARGETS)))
    rows = []
    for peer, target in TARGETS.items():
        ratio = m[peer] / m["load_book"]
        rows.append(Row("load_book", f"{m['load_book'] * 1e9 / CELLS:.0f} ns/cell",
                        f"{peer} {m[peer] * 1e9 / CELLS:.0f} ns/cell", f"{ratio:.2f}x", f">= {target:g}x",
                        ratio >= target))
    return rows


if __name__ == "__main__":
    print_summary(run())
