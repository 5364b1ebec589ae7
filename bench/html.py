"""A styled 1,000,000-cell report as a page of HTML: render_html with the
stylesheet of styles.py (ten styles used across the sheet, one of them
making links, a frozen header row) against the same page without a
stylesheet, on the book of styles.py. Links into the book need one more
pass over the cells before the page (to find the cells they lead to), as
do fitted columns: the same stylesheet is also measured with its link
style making no links, and with every column fitted to its shown texts.

Run alone: `python bench/html.py`; `--one-core` is the child mode, pinned
to one core, which prints its medians as JSON.
"""

from __future__ import annotations


from _harness import Row, interleaved_medians, main, one_core
from styles import CELLS, COLS, ROWS, STYLES, build_book, records

import tabrix

ROUNDS = 7
MOST_STYLED = 1.2  # the styled page's time over the plain one, at most
FITTED = STYLES.replace(sheets={"*": tabrix.SheetLook(freeze_rows=1, autofit=True)})
UNLINKED = STYLES.replace(styles={"link": tabrix.Style(color="#0563C1", underline=True)})


def measure() -> dict[str, float]:
    book = build_book(records())
    sides = {
        "plain": lambda: tabrix.render_html(book, max_cells=None),
        "styled": lambda: tabrix.render_html(book, max_cells=None, styles=STYLES),
        "unlinked": lambda: tabrix.render_html(book, max_cells=None, styles=UNLINKED),
        "fitted": lambda: tabrix.render_html(book, max_cells=None, styles=FITTED),
    }
    times, pages = interleaved_medians(list(sides.values()), ROUNDS)
    result = dict(zip(sides, times))
    result.update({f"{name} MB": len(page.encode()) / 1e6 for name, page in zip(sides, pages)})
    return result


def run() -> list[Row]:
    default, single = measure(), one_core(__file__)
    print(f"html: {CELLS:,} cells ({ROWS:,} x {COLS}) and a header row, ten styles, a frozen header; "
          f"medians of {ROUNDS} interleaved rounds")
    rows = []
    for label, m in (("2 cores", default), ("one core", single)):
        if m is None:
            continue
        cost, unlinked, fitted = (m[side] / m["plain"] for side in ("styled", "unlinked", "fitted"))
        print(f"  {label:9} styled {m['styled'] * 1e3:6.0f} ms   plain {m['plain'] * 1e3:6.0f} ms ({cost:.2f}x)   "
              f"no links {m['unlinked'] * 1e3:6.0f} ms ({unlinked:.2f}x)   fitted {m['fitted'] * 1e3:6.0f} ms "
              f"({fitted:.2f}x)")
        rows.append(Row(f"render_html styled/plain, {label}", f"{m['styled'] * 1e3:.0f} ms",
                        f"plain {m['plain'] * 1e3:.0f} ms", f"{cost:.2f}x", f"<= {MOST_STYLED:g}x",
                        cost <= MOST_STYLED))
        rows.append(Row(f"render_html no links/plain, {label}", f"{m['unlinked'] * 1e3:.0f} ms",
                        f"plain {m['plain'] * 1e3:.0f} ms", f"{unlinked:.2f}x", "", True))
        rows.append(Row(f"render_html fitted/plain, {label}", f"{m['fitted'] * 1e3:.0f} ms",
                        f"plain {m['plain'] * 1e3:.0f} ms", f"{fitted:.2f}x", "", True))
    print(f"  pages: {default['styled MB']:.0f} MB styled, {default['plain MB']:.0f} MB plain")
    return rows


if __name__ == "__main__":
    main(measure, run)
