"""The bridges from a 1,000,000-cell book to Python: Book.to_json against
orjson.dumps and json.dumps of the same document, and Book.to_dict against
json.loads of the same text.

Run alone: `python bench/export.py`; `--one-core` is the child mode, pinned
to one core, which prints its medians as JSON.
"""

from __future__ import annotations

import json
import random
import string
import sys
from datetime import datetime, timedelta

import orjson
from _harness import Row, interleaved_medians, main, one_core, pairing_rows, peak_growth, print_per_cell

import tabrix

ROWS = 50_000
COLS = 20
CELLS = ROWS * COLS
ROUNDS = 7
SEED = 20240131
# Minimum peer/tabrix time ratio for each pairing; the one-core figure is the
# one that counts for to_json against orjson, which uses one core.
TARGETS = {"to_json/orjson.dumps": 1.5, "to_json/json.dumps": 12.0, "to_dict/json.loads": 2.5}


def value_texts(n: int, rng: random.Random) -> list[str]:
    """Seeded mix: 60% short texts, 25% integers, 10% floats, 5% date-times."""
    # Texts start with "x" so value inference keeps every one of them a text;
    # a few carry characters that need escaping or are non-ASCII.
    letters = string.ascii_letters + string.digits + "  "
    words = ["x" + "".join(rng.choices(letters, k=rng.randint(2, 12))) for _ in range(5000)]
    words += ['x "quoted"', "x tab\there", "xcafé", "x naïve", "x\\path"]
    base = datetime(2020, 1, 1)
    out = []
    for _ in range(n):
        k = rng.random()
        if k < 0.60:
            out.append(rng.choice(words))
        elif k < 0.85:
            out.append(str(rng.randint(-1_000_000, 1_000_000)))
        elif k < 0.95:
            out.append(repr(round(rng.uniform(-1e6, 1e6), rng.randint(0, 6))))
        else:
            dt = base + timedelta(seconds=rng.randint(0, 5 * 365 * 86400))
            out.append(dt.strftime("%Y-%m-%d %H:%M:%S"))
    return out


def build_book() -> tabrix.Book:
    rng = random.Random(SEED)
    texts = iter(value_texts(CELLS, rng))
    book = tabrix.Book()
    cell = book.add_sheet("Data").cell
    for r in range(1, ROWS + 1):
        for c in range(1, COLS + 1):
            cell(r, c, next(texts))
    return book


def measure() -> dict[str, float]:
    """Medians in seconds, each side in the same interleaved rounds."""
    book = build_book()
    text = book.to_json()
    doc = json.loads(text)  # the peers serialise this ready-made document
    (to_json, orjson_dumps, json_dumps), outs = interleaved_medians(
        [book.to_json, lambda: orjson.dumps(doc),
         lambda: json.dumps(doc, separators=(",", ":"), ensure_ascii=False)], ROUNDS)
    if not (outs[0] == text == outs[2] and outs[1] == text.encode()):
        print("  WARNING: the texts differ")
    del outs
    (to_dict, json_loads), outs = interleaved_medians([book.to_dict, lambda: json.loads(text)], ROUNDS)
    if outs[0] != outs[1]:
        print("  WARNING: the dictionaries differ")
    del outs
    return {"to_json": to_json, "orjson.dumps": orjson_dumps, "json.dumps": json_dumps,
            "to_dict": to_dict, "json.loads": json_loads, "megabytes": len(text.encode()) / 1e6,
            "to_json growth": peak_growth(book.to_json), "str": sys.getsizeof(text) / 2**20}


def run() -> list[Row]:
    default, single = measure(), one_core(__file__)
    print(f"export: {CELLS:,} cells ({ROWS:,} x {COLS}), {default['megabytes']:.0f} MB of JSON; "
          f"medians of {ROUNDS} interleaved rounds, per cell")
    print_per_cell(default, single, ("to_json", "orjson.dumps", "json.dumps", "to_dict", "json.loads"), CELLS)
    if default["to_json growth"] is not None:
        print(f"  resident memory grows by {default['to_json growth']:.0f} MB during to_json, "
              f"for a str of {default['str']:.0f} MB")
    return pairing_rows(default, single, TARGETS, CELLS)


if __name__ == "__main__":
    main(measure, run)
