"""Book.to_json of a 1,000,000-cell book against orjson.dumps and json.dumps of the same document."""

from __future__ import annotations

import json
import random
import string
from datetime import datetime, timedelta
from typing import NamedTuple

import orjson
from _harness import Row, best_of, print_summary

import tabrix

ROWS = 50_000
COLS = 20
REPEAT = 5
SEED = 20240131
# Minimum peer/tabrix time ratio for each peer.
TARGETS = {"orjson.dumps": 1.0, "json.dumps": 10.0}


class Result(NamedTuple):
    phase: str
    tabrix_seconds: float
    peer_name: str
    peer_seconds: float
    ratio: float  # peer_seconds / tabrix_seconds: above 1 means tabrix is faster
    target: float  # the smallest ratio that meets the goal

    @property
    def met(self) -> bool:
        return self.ratio >= self.target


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
    texts = value_texts(ROWS * COLS, rng)
    book = tabrix.Book()
    sheet = book.add_sheet("Data")
    cell = sheet.cell
    i = 0
    for r in range(1, ROWS + 1):
        for c in range(1, COLS + 1):
            cell(r, c, texts[i])
            i += 1
    return book


def main() -> list[Result]:
    book = build_book()
    doc = book.to_dict()  # the peers serialise this ready-made document

    def dumps_json():
        return json.dumps(doc, separators=(",", ":"), ensure_ascii=False)

    t_tabrix, text = best_of(book.to_json, REPEAT)
    t_orjson, ojs = best_of(lambda: orjson.dumps(doc), REPEAT)
    t_json, js = best_of(dumps_json, REPEAT)

    cells = ROWS * COLS
    print(f"export of {cells:,} cells ({ROWS:,} rows x {COLS} columns), best of {REPEAT}")
    sizes = {"Book.to_json": len(text.encode()), "orjson.dumps": len(ojs), "json.dumps": len(js.encode())}
    for name, secs in (("Book.to_json", t_tabrix), ("orjson.dumps", t_orjson), ("json.dumps", t_json)):
        mb = sizes[name] / 1e6
        print(f"  {name:14} {secs * 1e3:8.1f} ms  {mb:7.1f} MB  {mb / secs:8.1f} MB/s")

    results = [
        Result("to_json 1M cells", t_tabrix, peer, secs, secs / t_tabrix, TARGETS[peer])
        for peer, secs in (("orjson.dumps", t_orjson), ("json.dumps", t_json))
    ]
    for r in results:
        print(f"  {r.peer_name}/tabrix = {r.ratio:.2f}x (target >= {r.target:g}x): {'met' if r.met else 'NOT met'}")
    return results


def run() -> list[Row]:
    """The results as rows of the shared summary table."""
    return [
        Row(r.phase, f"{r.tabrix_seconds * 1e3:.1f} ms", f"{r.peer_name} {r.peer_seconds * 1e3:.1f} ms",
            f"{r.ratio:.2f}x", f">= {r.target:g}x", r.met)
        for r in main()
    ]


if __name__ == "__main__":
    print_summary(run())
