"""Writing a 1,000,000-cell book as an XLSX file: tabrix.write_xlsx against
XlsxWriter in its constant_memory mode writing the same typed values, both to
a file in a temporary directory.

Run alone: `python bench/xlsx.py`; `--one-core` is the child mode, pinned to
one core, which prints its medians as JSON; `--growth SIDE [--pool-started]`
is the child that measures how far one side's resident memory rises while it
writes.
"""

from __future__ import annotations

import io
import json
import os
import random
import subprocess
import sys
import tempfile
from datetime import datetime

import xlsxwriter
from _harness import Row, interleaved_medians, one_core, peak_growth, print_summary
from export import CELLS, COLS, ROWS, SEED, build_book, value_texts

import tabrix

ROUNDS = 5
TARGET = 5.0  # XlsxWriter's time over ours, on two cores and on one


def typed(text: str):
    """The Python value a cell of export.py's mix holds, as tabrix infers it."""
    if text.startswith("x"):
        return text
    if " " in text:
        return datetime.strptime(text, "%Y-%m-%d %H:%M:%S")
    return float(text) if "." in text or "e" in text else int(text)


def typed_rows() -> list[list]:
    values = iter(value_texts(CELLS, random.Random(SEED)))
    return [[typed(next(values)) for _ in range(COLS)] for _ in range(ROWS)]


def xlsxwriter_writes(rows: list[list], path: str) -> None:
    workbook = xlsxwriter.Workbook(path, {"constant_memory": True,
                                          "default_date_format": "yyyy-mm-dd hh:mm:ss"})
    sheet = workbook.add_worksheet("Data")
    for r, row in enumerate(rows):
        sheet.write_row(r, 0, row)
    workbook.close()


def sides(directory: str):
    """Each side as a call that writes its file, with what it needs built."""
    book = build_book()
    rows = typed_rows()
    return {"tabrix": lambda: tabrix.write_xlsx(book, os.path.join(directory, "tabrix.xlsx")),
            "xlsxwriter": lambda: xlsxwriter_writes(rows, os.path.join(directory, "peer.xlsx"))}


def measure() -> dict[str, float]:
    with tempfile.TemporaryDirectory() as directory:
        calls = sides(directory)
        (ours, peer), _ = interleaved_medians([calls["tabrix"], calls["xlsxwriter"]], ROUNDS)
        sizes = {side: os.path.getsize(os.path.join(directory, name)) / 1e6
                 for side, name in (("tabrix MB", "tabrix.xlsx"), ("xlsxwriter MB", "peer.xlsx"))}
    return {"tabrix": ours, "xlsxwriter": peer, **sizes}


def growth(side: str, pool_started: bool = False) -> float | None:
    """The rise of resident memory while `side` writes, in a fresh child;
    with `pool_started`, after a small write has started the worker pool,
    as in a service that has written before."""
    child = subprocess.run([sys.executable, __file__, "--growth", side, *(["--pool-started"] * pool_started)],
                           capture_output=True, text=True, check=True)
    return json.loads(child.stdout.splitlines()[-1])


def start_pool() -> None:
    book = tabrix.Book()
    sheet = book.add_sheet("small")
    for row in range(1, 5001):
        for col in range(1, 11):
            sheet.cell(row, col, f"x{row * col}")
    tabrix.write_xlsx(book, io.BytesIO())


def run() -> list[Row]:
    default, single = measure(), one_core(__file__)
    rises = {side: growth(side) for side in ("tabrix", "xlsxwriter")}
    started = growth("tabrix", pool_started=True)
    print(f"xlsx: {CELLS:,} cells ({ROWS:,} x {COLS}), export.py's mix, to a file; "
          f"medians of {ROUNDS} interleaved rounds")
    rows = []
    for label, m in (("2 cores", default), ("one core", single)):
        if m is None:
            continue
        ratio = m["xlsxwriter"] / m["tabrix"]
        print(f"  {label:9} write_xlsx {m['tabrix'] * 1e3:7.0f} ms   XlsxWriter constant_memory "
              f"{m['xlsxwriter'] * 1e3:7.0f} ms   {ratio:5.1f}x")
        rows.append(Row(f"write_xlsx, {label}", f"{m['tabrix'] * 1e3:.0f} ms",
                        f"XlsxWriter {m['xlsxwriter'] * 1e3:.0f} ms", f"{ratio:.1f}x", f">= {TARGET:g}x",
                        ratio >= TARGET))
    print(f"  files: {default['tabrix MB']:.1f} MB (tabrix), {default['xlsxwriter MB']:.1f} MB (XlsxWriter)")
    if None not in rises.values():
        print(f"  resident memory grows by {rises['tabrix']:.1f} MB (tabrix; {started:.1f} MB once the worker pool "
              f"has started) and {rises['xlsxwriter']:.1f} MB (XlsxWriter) while writing, in fresh processes")
    return rows


if __name__ == "__main__":
    if sys.argv[1:] == ["--one-core"]:
        print(json.dumps(measure()))
    elif sys.argv[1:2] == ["--growth"]:
        with tempfile.TemporaryDirectory() as directory:
            write = sides(directory)[sys.argv[2]]
            if "--pool-started" in sys.argv:
                start_pool()
            print(json.dumps(peak_growth(write)))
    else:
        print_summary(run())
