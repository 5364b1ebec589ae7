"""Literal searches (`find_cells_by_regex`) against Python's `in` over the same texts.

Two workloads. Long needles over long texts, made so that a naive search
compares nearly the whole needle at every position of the text: the case that
has to stay linear. And the common one: short needles over the 1,000,000
short texts of model.py's mix. Both sides run in interleaved rounds and the
medians are compared; the set runs as is (the worker pool on every core) and
again in a child process pinned to one core with `taskset -c 0`.

Run alone: `python bench/literal_search.py`; `--one-core` is the child mode,
which prints its medians as JSON.
"""

from __future__ import annotations


from _harness import Row, interleaved_medians, main, ms, one_core, side_by_side
from model import ROWS, COLS, SEED, build_tabrix, make_inputs

from tabrix import readable

ROUNDS = 7
# A needle this long is searched differently from a short one.
LONG = "a" * 69 + "b"
ORDINARY = ["e b", "total", "2024-", LONG]
# Adversarial: (label, text length, number of texts, needle length). 64
# characters is the longest needle searched as a short one.
ADVERSARIAL = [
    ("4 MB text", 4_000_000, 1, 30_000),
    ("20,000 x 2 KB texts", 2_000, 20_000, 200),
    ("4 MB text", 4_000_000, 1, 64),
]
# The ratio (str.find time over tabrix time) these must reach. A search
# quadratic in the needle's length falls orders of magnitude below it on the
# long needles; a short needle's worst case, a full compare at every place,
# costs about twice what str.find does.
ADVERSARIAL_MIN = 0.3


def sheet_of(texts: list[str]):
    cells = [{"row": i + 1, "column": 1, "value": t, "formula": None, "data_type": "s"} for i, t in enumerate(texts)]
    return readable.Finder([{"name": "Texts", "sheet_state": "visible", "merge_cells": None, "cells": cells}]).sheets[0]


def ordinary_sheet():
    book, _ = build_tabrix(make_inputs()[0])
    return readable.create_finder(book.to_dict()["sheets"]).sheets[0]


def compare(sheet, texts: list[str], needle: str) -> dict:
    (ours, theirs), (got, want) = interleaved_medians(
        [lambda: sheet.find_cells_by_regex(needle), lambda: [t for t in texts if needle in t]], ROUNDS)
    if len(got) != len(want):
        print(f"  WARNING: {len(got)} cells against {len(want)} texts for {needle[:20]!r}")
    return {"tabrix": ours, "peer": theirs, "found": len(got)}


def measure() -> dict[str, dict]:
    """Medians per phase, over sheets built here."""
    out = {}
    for label, length, count, needle_length in ADVERSARIAL:
        texts = ["a" * length for _ in range(count)]
        needle = "a" * (needle_length - 1) + "b"
        out[f"{needle_length:,}-char needle, {label}"] = compare(sheet_of(texts), texts, needle)
    sheet = ordinary_sheet()
    texts = [c.value for c in sheet.cells]
    for needle in ORDINARY:
        name = f"{len(needle)}-char needle" if needle == LONG else repr(needle)
        out[f"{name}, {len(texts):,} short texts"] = compare(sheet, texts, needle)
    return out


def run() -> list[Row]:
    print(f"literal search: find_cells_by_regex on a ReadableSheet against [t for t in texts if needle in t] "
          f"over the same texts; medians of {ROUNDS} interleaved rounds; short texts are model.py's "
          f"{ROWS * COLS:,}-cell mix (seed {SEED})")
    default, single = measure(), one_core(__file__)
    print(f"  {'phase':48} {'tabrix':>10} {'str.find':>10} {'ratio':>7}   "
          f"{'1 core':>10} {'str.find':>10} {'ratio':>7}")
    rows = []
    for phase, m in default.items():
        ratio = m["peer"] / m["tabrix"]
        one = single and single[phase]
        print(side_by_side(phase, 48, m, one, ms))
        adversarial = "short texts" not in phase
        target = f">= {ADVERSARIAL_MIN}x" if adversarial else "-"
        rows.append(Row(f"contains: {phase}", ms(m["tabrix"]), f"str.find {ms(m['peer'])}", f"{ratio:.2f}x",
                        target, ratio >= ADVERSARIAL_MIN or not adversarial))
        if one:
            ratio = one["peer"] / one["tabrix"]
            rows.append(Row(f"contains, 1 core: {phase}", ms(one["tabrix"]), f"str.find {ms(one['peer'])}",
                            f"{ratio:.2f}x", target, ratio >= ADVERSARIAL_MIN or not adversarial))
    if single is None:
        print("  (no taskset here: no one-core run)")
    return rows


if __name__ == "__main__":
    main(measure, run)
