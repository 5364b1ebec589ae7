"""Writing a styled 1,000,000-cell report as XLSX: tabrix.write_xlsx with a
stylesheet of ten styles used across the sheet and sheet settings (a frozen,
filtered header, landscape, one page wide) against the same write without a
stylesheet, and against rustpy_xlsxwriter.write_worksheet writing the same
data as records with a header format, per-column number formats, a frozen
row and an autofilter. All sides write a file in a temporary directory.

Run alone: `python bench/styles.py`; `--one-core` is the child mode, pinned
to one core, which prints its medians as JSON.
"""

from __future__ import annotations

import os
import random
import tempfile
from datetime import datetime, timedelta

import rustpy_xlsxwriter
from _harness import Row, interleaved_medians, main, one_core

import tabrix

ROWS = 50_000
COLS = 20
CELLS = ROWS * COLS
ROUNDS = 5
SEED = 20261214
MOST_STYLED = 1.15   # the styled write's time over the plain one, at most
LEAST_PEER = 3.0     # rustpy-xlsxwriter's time over ours, on one core, at least

# The ready-made stylesheet's ten styles: the header's, and those of the
# columns in turn, by the kind of value each holds.
KINDS = ["text", "integer", "money", "date"]
COLUMN_STYLES = {"text": ["note", "title", "link"], "integer": ["integer"], "money": ["money", "percent", "total"],
                 "date": ["date", "datetime"]}
STYLES = tabrix.Stylesheet.report().replace(sheets={
    "*": tabrix.SheetLook(freeze_rows=1, autofilter=True, orientation="landscape", fit_width=1, fit_height=0)})


def columns() -> list[tuple[str, str, str]]:
    """(heading, kind, style) of each column."""
    out = []
    for c in range(COLS):
        kind = KINDS[c % len(KINDS)]
        names = COLUMN_STYLES[kind]
        out.append((f"{kind} {c + 1}", kind, names[(c // len(KINDS)) % len(names)]))
    return out


def records() -> list[dict]:
    rng = random.Random(SEED)
    words = ["".join(rng.choices("abcdefghijklmnopqrstuvwxyz ", k=rng.randint(3, 14))) for _ in range(2000)]
    base = datetime(2024, 1, 1)
    make = {"text": lambda: rng.choice(words), "integer": lambda: rng.randint(-100_000, 1_000_000),
            "money": lambda: round(rng.uniform(-1e6, 1e6), 2),
            "date": lambda: base + timedelta(minutes=rng.randint(0, 3 * 365 * 1440))}
    heads = columns()
    return [{heading: make[kind]() for heading, kind, _ in heads} for _ in range(ROWS)]


def build_book(rows: list[dict]) -> tabrix.Book:
    book = tabrix.Book()
    sheet = book.add_sheet("Data")
    heads = columns()
    for c, (heading, _, _) in enumerate(heads, start=1):
        sheet.cell(1, c, heading).style = "header"
    setters = {"text": "__setattr__", "integer": "set_value_integer", "money": "set_value_number",
               "date": "set_value_datetime"}
    for r, record in enumerate(rows, start=2):
        for c, (heading, kind, style) in enumerate(heads, start=1):
            cell = sheet.cell(r, c)
            if kind == "text":
                cell.value = record[heading]
            else:
                getattr(cell, setters[kind])(record[heading])
            cell.style = style
    return book


def rustpy_format(**settings) -> rustpy_xlsxwriter.Format:
    out = rustpy_xlsxwriter.Format()
    for name, value in settings.items():
        out = getattr(out, f"set_{name}")(*([] if value is True else [value]))
    return out


def peer_formats() -> tuple[rustpy_xlsxwriter.Format, dict]:
    """The header's format and each column's number format, as the stylesheet has them."""
    styles = STYLES.styles
    header = rustpy_format(bold=True, font_color=styles["header"].color,
                           background_color=styles["header"].fill)
    per_column = {heading: rustpy_format(num_format=styles[style].number_format)
                  for heading, _, style in columns() if styles[style].number_format}
    return header, per_column


def sides(directory: str):
    rows = records()
    book = build_book(rows)
    header, per_column = peer_formats()

    def path(name: str) -> str:
        return os.path.join(directory, name)

    return {
        "styled": lambda: tabrix.write_xlsx(book, path("styled.xlsx"), styles=STYLES),
        "plain": lambda: tabrix.write_xlsx(book, path("plain.xlsx")),
        "rustpy": lambda: rustpy_xlsxwriter.write_worksheet(
            rows, path("peer.xlsx"), sheet_name="Data", freeze_row=1, header_format=header,
            column_formats=per_column, autofilter=True),
    }


def measure() -> dict[str, float]:
    with tempfile.TemporaryDirectory() as directory:
        calls = sides(directory)
        (styled, plain, peer), _ = interleaved_medians([calls["styled"], calls["plain"], calls["rustpy"]], ROUNDS)
        sizes = {f"{name} MB": os.path.getsize(os.path.join(directory, f"{name}.xlsx")) / 1e6
                 for name in ("styled", "plain", "peer")}
    return {"styled": styled, "plain": plain, "rustpy": peer, **sizes}


def run() -> list[Row]:
    default, single = measure(), one_core(__file__)
    print(f"styles: {CELLS:,} cells ({ROWS:,} x {COLS}) and a header row, ten styles, a frozen filtered header; "
          f"medians of {ROUNDS} interleaved rounds")
    rows = []
    for label, m in (("2 cores", default), ("one core", single)):
        if m is None:
            continue
        cost, ratio = m["styled"] / m["plain"], m["rustpy"] / m["styled"]
        print(f"  {label:9} styled {m['styled'] * 1e3:6.0f} ms   plain {m['plain'] * 1e3:6.0f} ms ({cost:.2f}x)   "
              f"rustpy-xlsxwriter {m['rustpy'] * 1e3:6.0f} ms ({ratio:.1f}x)")
        rows.append(Row(f"write_xlsx styled/plain, {label}", f"{m['styled'] * 1e3:.0f} ms",
                        f"plain {m['plain'] * 1e3:.0f} ms", f"{cost:.2f}x", f"<= {MOST_STYLED:g}x",
                        cost <= MOST_STYLED))
        rows.append(Row(f"write_xlsx styled, {label}", f"{m['styled'] * 1e3:.0f} ms",
                        f"rustpy-xlsxwriter {m['rustpy'] * 1e3:.0f} ms", f"{ratio:.1f}x",
                        f">= {LEAST_PEER:g}x" if label == "one core" else "", ratio >= LEAST_PEER))
    print(f"  files: {default['styled MB']:.1f} MB styled, {default['plain MB']:.1f} MB plain, "
          f"{default['peer MB']:.1f} MB rustpy-xlsxwriter")
    return rows


if __name__ == "__main__":
    main(measure, run)
