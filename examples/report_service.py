"""A monthly sales report service over an embedded SQLite database.

Builds a multi-sheet report (titles, merged ranges, widths, hidden rows,
typed values, formulas with their values, comments, style names), writes it
as files (its JSON document, an XLSX workbook dressed by a stylesheet, an
HTML page and a CSV of the summary, in build/demo or the directory given as
the second argument), reads it back through a Finder, answers a few searches, prints
what it found and how long each step took, and at the end where each file
is and what opens it.
"""

import calendar
import dataclasses
import datetime
import json
import os
import random
import sqlite3
import sys
import time
from contextlib import contextmanager

import tabrix
from tabrix.readable import create_finder, find_cells_by_regex

REGIONS = ["North", "South", "East", "West", "Centre"]
PRODUCTS = [f"Product {n:03d}" for n in range(1, 41)]

# The look of the report: the ready-made styles and a total of counts; every
# sheet keeps its title and header in view, filters and prints its header on
# every page, landscape and one page wide; the summary has no grid lines.
REPORT = tabrix.Stylesheet.report()
STYLES = REPORT.replace({
    "total count": dataclasses.replace(REPORT.styles["total"], number_format="#,##0"),
}, sheets={
    "*": tabrix.SheetLook(freeze_rows=2, autofilter=True, repeat_rows=2, autofit=True, orientation="landscape",
                          fit_width=1, fit_height=0, paper_size="a4"),
    "Summary": tabrix.SheetLook(gridlines=False, tab_color="#305496"),
})


@contextmanager
def step(name):
    started = time.perf_counter()
    yield
    print(f"  {name:<38} {1000 * (time.perf_counter() - started):9.1f} ms")


def month_bounds(month):
    """The first day of a month given as "YYYY-MM", and the first day after it."""
    year, number = map(int, month.split("-"))
    after = f"{year + number // 12}-{number % 12 + 1:02d}"
    return f"{month}-01", f"{after}-01"


def sample_database(orders, months=("2026-11",), database=":memory:"):
    """Random orders spread over `months`, in a new SQLite database (a file when `database` is a path)."""
    conn = sqlite3.connect(database)
    conn.execute("CREATE TABLE orders (region TEXT, product TEXT, day TEXT, quantity INTEGER, price REAL)")
    rng = random.Random(2026)
    days = {month: calendar.monthrange(*map(int, month.split("-")))[1] for month in months}
    conn.executemany(
        "INSERT INTO orders VALUES (?, ?, ?, ?, ?)",
        (
            (
                rng.choice(REGIONS),
                rng.choice(PRODUCTS),
                f"{month}-{rng.randint(1, days[month]):02d} {rng.randint(8, 19):02d}:00:00",
                rng.randint(1, 50),
                round(rng.uniform(2, 400), 2),
            )
            for month in (rng.choice(months) for _ in range(orders))
        ),
    )
    conn.execute("CREATE INDEX orders_by_region ON orders (region, day)")
    conn.commit()
    return conn


class MonthlyReport(tabrix.Service):
    """One sheet per region with its orders of a month ("YYYY-MM"), and a summary sheet first."""

    def __new__(cls, conn_db, month, regions=REGIONS):
        report = super().__new__(cls, conn_db)
        report.month = month
        report.regions = regions
        return report

    def build(self):
        summary = self._add_sheet("Summary")
        self._title(summary, f"Sales, {self.month_name}", width=5)
        self._header(summary, ["Region", "Orders", "Quantity", "Revenue", "Orders sheet"])
        for column in range(1, 5):
            summary.set_width_column(column, 18.0)
        regions = self.summary_0(self.regions)
        for row, (region, orders, quantity, revenue) in enumerate(regions, start=3):
            summary.cell(row, 1, region)
            summary.cell(row, 5, f"{region}!A1").style = "link"
            self._typed(summary.cell(row, 2), "integer", orders)
            self._typed(summary.cell(row, 3), "integer", quantity)
            self._typed(summary.cell(row, 4), "money", round(revenue, 2))
            self._fmt_0(sheet=self._region_sheet(region), region=region)
        total_row = 3 + len(regions)
        summary.cell(total_row, 1, "Total").style = "total"
        for column, letter in ((2, "B"), (3, "C")):
            total = summary.cell(total_row, column)
            self._typed(total, "total count", sum(r[column - 1] for r in regions))
            total.formula = f"=SUM({letter}3:{letter}{total_row - 1})"
        total = summary.cell(total_row, 4)
        self._typed(total, "total", round(sum(r[3] for r in regions), 2))
        total.formula = f"=SUM(D3:D{total_row - 1})"
        summary.add_comment(total_row, 4, "Revenue includes every region.", "report service")
        return self

    @property
    def month_name(self):
        return datetime.date.fromisoformat(f"{self.month}-01").strftime("%B %Y")

    def summary_0(self, sheets, /, **kwargs):
        totals = (
            self._conn_db.execute(
                "SELECT ?, COUNT(*), SUM(quantity), SUM(quantity * price) FROM orders"
                " WHERE region = ? AND day >= ? AND day < ?",
                (region, region, *month_bounds(self.month)),
            ).fetchone()
            for region in sheets
        )
        return [row for row in totals if row[1]]

    def _fmt_0(self, *, sheet, region):
        self._title(sheet, f"{region}: orders of {self.month_name}", width=5)
        self._header(sheet, ["Day", "Product", "Quantity", "Price", "Amount"])
        orders = self._conn_db.execute(
            "SELECT day, product, quantity, price FROM orders"
            " WHERE region = ? AND day >= ? AND day < ? ORDER BY day, product",
            (region, *month_bounds(self.month)),
        )
        row = 2
        for row, (day, product, quantity, price) in enumerate(orders, start=3):
            self._typed(sheet.cell(row, 1), "date", datetime.datetime.fromisoformat(day))
            sheet.cell(row, 2, product)
            self._typed(sheet.cell(row, 3), "integer", quantity)
            self._typed(sheet.cell(row, 4), "money", price)
            # The formula with its value, so that every reader shows the amount.
            amount = sheet.cell(row, 5)
            self._typed(amount, "money", round(quantity * price, 2))
            amount.formula = f"=C{row}*D{row}"
        sheet.set_hidden_row(2, False)
        sheet.set_height_row(1, 32.0)
        sheet.set_width_column(2, 30.0)
        notes_row = row + 2
        sheet.cell(notes_row, 1, "internal notes")
        sheet.set_hidden_row(notes_row, True)

    def book(self):
        """The report's sheets in a Book of their own, which can travel to another process (a service
        holds its database connection and does not). The copies share their cells with the report's."""
        book = tabrix.Book()
        for sheet in self._sheets:
            book.copy_sheet(sheet).name = sheet.name
        return book

    @staticmethod
    def totals(book):
        """(region, orders, quantity, revenue) of each region on the summary sheet of a built report."""
        summary = book.get_sheet_name("Summary")
        return [
            (
                summary.get_value_cell(row, 1),
                int(summary.get_value_cell(row, 2)),
                int(summary.get_value_cell(row, 3)),
                float(summary.get_value_cell(row, 4)),
            )
            for row in range(3, summary.max_row)
        ]

    def _region_sheet(self, region):
        return self._add_sheet(region)

    @staticmethod
    def _title(sheet, text, width):
        sheet.cell(1, 1, text).style = "title"
        sheet.add_merge_cells(1, 1, 1, width)
        sheet.set_height_row(1, 24.0)

    @staticmethod
    def _header(sheet, headings):
        for column, heading in enumerate(headings, start=1):
            sheet.cell(2, column, heading).style = "header"

    @staticmethod
    def _typed(cell, style, value):
        """Gives `cell` a value of its own kind and the style that shows it."""
        if isinstance(value, datetime.datetime):
            cell.set_value_datetime(value)
        elif isinstance(value, int):
            cell.set_value_integer(value)
        else:
            cell.set_value_number(value)
        cell.style = style


# What each file is for and how to open it.
OPENED_WITH = {
    ".json": "the document for a front end: any text editor, or json.load",
    ".xlsx": "LibreOffice Calc or Excel",
    ".html": "a web browser",
    ".csv": "LibreOffice Calc, Excel or a text editor (the summary sheet)",
}


def readable_size(size):
    """A byte count as people read it: 236 B, 12.5 kB, 1.2 MB."""
    if size < 1000:
        return f"{size} B"
    for unit in ("kB", "MB", "GB"):
        size /= 1000
        if size < 1000 or unit == "GB":
            return f"{size:.1f} {unit}"


def write_files(report, summary, directory):
    """The report as files: its JSON document, a workbook, a page for the
    browser and the summary as CSV for spreadsheet programs. Returns their
    paths."""
    os.makedirs(directory, exist_ok=True)
    paths = [os.path.join(directory, f"report.{kind}") for kind in ("json", "xlsx", "html", "csv")]
    json_path, xlsx, html, csv = paths
    with step("write report.json"):
        tabrix.write_json(report, json_path)
    with step("write report.xlsx (with its stylesheet)"):
        tabrix.write_xlsx(report, xlsx, styles=STYLES)
    with step("write report.html (with its stylesheet)"):
        tabrix.write_html(report, html, styles=STYLES)
    with step("write report.csv (the summary, as shown)"):
        tabrix.write_csv(summary, csv, bom=True, shown=True, styles=STYLES)
    return paths


def print_where(paths):
    """Where each file is, its size and what opens it."""
    print("open them")
    width = max(len(path) for path in paths)
    for path in paths:
        print(f"  {path:<{width}}  {readable_size(os.path.getsize(path)):>8}  {OPENED_WITH[os.path.splitext(path)[1]]}")
    print(f"  (in {os.path.abspath(os.path.dirname(paths[0]))})")


def main(orders=20000, directory=os.path.join("build", "demo")):
    print(f"tabrix {tabrix.version()}: monthly report over {orders} orders")
    with step("load orders into SQLite"):
        conn = sample_database(orders)
    with step("build the report"):
        report = MonthlyReport(conn, "2026-11").build()
    print(f"  {report!r}")
    with step("write the JSON text"):
        text = report.to_json()
    with step("parse it back as a dictionary"):
        document = report.to_dict()
    assert document == json.loads(text)
    sheets = document["sheets"]
    cells = sum(len(sheet["cells"]) for sheet in sheets)
    print(f"  {len(text) / 1e6:.1f} MB of JSON, {len(sheets)} sheets, {cells} cells")
    summary = report._get_sheet_name("Summary")
    for row in range(2, summary.max_row + 1):
        print("   ", " | ".join(f"{summary.get_value_cell(row, column):>12}" for column in range(1, 5)))
    total = summary.cells[-1]
    print(f"  total {total.letter}: {total.value} ({total.formula}, {total.data_type})")
    print(f"  comment: {summary.comments[0].text!r} by {summary.comments[0].author}")

    print("files")
    paths = write_files(report, summary, directory)

    print("searches")
    with step("read the document back"):
        finder = create_finder(sheets)
    print(f"  {finder!r}")
    with step("regions: sheets other than the summary"):
        regions = finder.get_sheets_without_names(["Summary"])
    print(f"  {', '.join(sheet.name for sheet in regions)}")
    with step("first sheet whose name ends in 'th'"):
        found = finder.find_sheet_by_regex("(?i)th$")
    print(f"  {found.name}")
    north = finder.find_sheet_by_name("North")
    with step("orders of one product in North"):
        product = north.find_cells_by_str("Product 007")
    print(f"  {len(product)} orders, first in row {product[0].row}")
    with step("amount formulas of rows 3 to 5"):
        formulas = north.find_cells_range_rows(3, 5)
    print("  " + ", ".join(f"{cell.letter}: {cell.formula}" for cell in formulas if cell.is_formula))
    with step("totals over every region's cells"):
        every = [cell for sheet in regions for cell in sheet.cells]
        days = find_cells_by_regex("2026-11-30", every)
    print(f"  {len(every)} cells searched, {len(days)} orders on 30 November")
    with step("the total, by letter, on the summary"):
        total = finder.find_sheet_by_name("Summary").find_cell_by_letter(total.letter)
    print(f"  {total.letter} = {total.value}")
    print_where(paths)


if __name__ == "__main__":
    main(int(sys.argv[1]) if len(sys.argv) > 1 else 20000, *sys.argv[2:3])
