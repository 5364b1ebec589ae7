"""Values in bulk, 1,000,000 cells of export.py's mix: typed rows against a
loop of Sheet.cell and openpyxl's ws.append; put_table from pyarrow and
polars per cell; to_arrow into pyarrow.table against the same table built
from Python lists filled by get_value_cell; a DataFrame (the mix a type a
column) to an XLSX file against rustpy_xlsxwriter.write_worksheet of its
records and polars' write_excel.

Run alone: `python bench/arrow.py`; `--one-core` is the child mode, pinned
to one core, which prints its medians as JSON.
"""

from __future__ import annotations

import datetime
import os
import random
import tempfile

import openpyxl
import polars as pl
import pyarrow as pa
import rustpy_xlsxwriter
from _harness import Row, interleaved_medians, main, one_core, per_cell
from export import CELLS, COLS, ROWS, SEED, value_texts
from xlsx import typed_rows

import tabrix

ROUNDS = 5
SLOW_ROUNDS = 3  # for the peers that take seconds a round
# The least peer/tabrix ratio of each pairing, and the most a cell of
# put_table may take.
RATIOS = {"put_rows/cell loop": 5.0, "put_rows beside openpyxl/openpyxl append": 3.0, "to_arrow/get_value_cell lists": 10.0,
          "to xlsx/rustpy_xlsxwriter": 3.0, "to xlsx/polars write_excel": 10.0}
NS_PER_CELL = {"numeric": 25.0, "text": 40.0}


def new_sheet():
    book = tabrix.Book()
    return book, book.add_sheet("Data")


def rows_sides(rows, texts):
    def put_rows():
        book, sheet = new_sheet()
        tabrix.put_rows(sheet, rows)
        return book

    def cell_loop():
        book, sheet = new_sheet()
        cell, values = sheet.cell, iter(texts)
        for r in range(1, ROWS + 1):
            for c in range(1, COLS + 1):
                cell(r, c, next(values))
        return book

    def openpyxl_append():
        workbook = openpyxl.Workbook()
        sheet = workbook.active
        for row in rows:
            sheet.append(row)
        return workbook

    return put_rows, cell_loop, openpyxl_append


def tables():
    """A numeric table (integers and floats) and a text table, each of the
    bench's size, from pyarrow and from polars."""
    rng = random.Random(SEED)
    numeric = pa.table({f"c{c}": [rng.randint(-10**6, 10**6) if c % 2 else rng.random() for _ in range(ROWS)]
                        for c in range(COLS)})
    words = [t for t in value_texts(20_000, rng) if t.startswith("x")]
    text = pa.table({f"c{c}": [rng.choice(words) for _ in range(ROWS)] for c in range(COLS)})
    return {"numeric": numeric, "text": text}


def mixed_table():
    """The mix as a DataFrame holds it, a type a column: of 20 columns, 12 of
    texts, 5 of integers, 2 of floats and 1 of date-times."""
    rng = random.Random(SEED)
    words = [t for t in value_texts(20_000, rng) if t.startswith("x")]
    kinds = ["text"] * 12 + ["int"] * 5 + ["float"] * 2 + ["datetime"]
    start = datetime.datetime(2020, 1, 1)
    make = {"text": lambda: rng.choice(words), "int": lambda: rng.randint(-10**6, 10**6),
            "float": lambda: round(rng.uniform(-1e6, 1e6), 2),
            "datetime": lambda: start + datetime.timedelta(seconds=rng.randrange(10**8))}
    return pa.table({f"c{c}": [make[kind]() for _ in range(ROWS)] for c, kind in enumerate(kinds)})


def put_table_side(table):
    def put():
        book, sheet = new_sheet()
        tabrix.put_table(sheet, table, header=False)
        return book
    return put


def measure() -> dict[str, float]:
    rows = typed_rows()
    texts = value_texts(CELLS, random.Random(SEED))
    m: dict[str, float] = {}
    put_rows, cell_loop, append = rows_sides(rows, texts)
    (m["put_rows"], m["cell loop"]), _ = interleaved_medians([put_rows, cell_loop], ROUNDS)
    (m["put_rows beside openpyxl"], m["openpyxl append"]), _ = interleaved_medians([put_rows, append], SLOW_ROUNDS)

    made = tables()
    for kind, table in made.items():
        frame = pl.from_arrow(table)
        (m[f"put_table pyarrow {kind}"], m[f"put_table polars {kind}"]), _ = interleaved_medians(
            [put_table_side(table), put_table_side(frame)], ROUNDS)

    book, sheet = new_sheet()
    tabrix.put_rows(sheet, rows)

    def lists():
        value = sheet.get_value_cell
        return pa.table({f"c{c}": [value(r, c) for r in range(1, ROWS + 1)] for c in range(1, COLS + 1)})

    (m["to_arrow"], m["get_value_cell lists"]), _ = interleaved_medians(
        [lambda: pa.table(tabrix.to_arrow(sheet, header=False)), lists], ROUNDS)

    frame = pl.from_arrow(mixed_table())
    records = frame.to_dicts()
    with tempfile.TemporaryDirectory() as directory:
        def ours():
            book, sheet = new_sheet()
            tabrix.put_table(sheet, frame)
            tabrix.write_xlsx(book, os.path.join(directory, "tabrix.xlsx"))

        def rustpy():
            rustpy_xlsxwriter.write_worksheet(records, os.path.join(directory, "rustpy.xlsx"), sheet_name="Data")

        def polars_excel():
            frame.write_excel(os.path.join(directory, "polars.xlsx"), worksheet="Data")

        (m["to xlsx"], m["rustpy_xlsxwriter"], m["polars write_excel"]), _ = interleaved_medians(
            [ours, rustpy, polars_excel], SLOW_ROUNDS)
    return m


def run() -> list[Row]:
    default, single = measure(), one_core(__file__)
    print(f"arrow: {CELLS:,} cells ({ROWS:,} x {COLS}); medians of interleaved rounds, per cell")
    rows = []
    for label, m in (("", default), (", one core", single)):
        if m is None:
            continue
        print(f"  {'one core' if label else '2 cores'}: " + ", ".join(f"{k} {per_cell(v, CELLS)}" for k, v in m.items()))
        for pairing, target in RATIOS.items():
            ours, peer = pairing.split("/")
            ratio = m[peer] / m[ours]
            rows.append(Row(f"{ours}{label}", f"{per_cell(m[ours], CELLS)}/cell", f"{peer} {per_cell(m[peer], CELLS)}/cell",
                            f"{ratio:.1f}x", f">= {target:g}x", ratio >= target))
        for kind, most in NS_PER_CELL.items():
            for source in ("pyarrow", "polars"):
                ns = m[f"put_table {source} {kind}"] / CELLS * 1e9
                rows.append(Row(f"put_table {source} {kind}{label}", f"{ns:.0f} ns/cell", "", "", f"<= {most:g} ns",
                                ns <= most))
    return rows


if __name__ == "__main__":
    main(measure, run)
