"""Monthly sales reports, one per region and month, built as Dask tasks on worker processes.

Each task opens the orders database read-only, builds its report with the demo's MonthlyReport service and
returns the report's Book: a Book pickles, a service (which holds its connection) does not. The client merges
the reports' totals into a summary book and writes it as XLSX and HTML.

    python examples/distributed_reports.py                  # a LocalCluster of two worker processes
    python examples/distributed_reports.py --workers 4
    python examples/distributed_reports.py --scheduler tcp://10.0.0.5:8786 --database /shared/orders.sqlite

On a real cluster every worker needs tabrix installed (`make wheel` builds a wheel that carries its
libraries) and the database at the same path; the code of these examples travels with the tasks.
"""

import argparse
import functools
import sqlite3
import tempfile
import time
from contextlib import closing, contextmanager
from pathlib import Path

import cloudpickle
from dask.distributed import Client, LocalCluster

import report_service
import tabrix
from report_service import REGIONS, MonthlyReport, sample_database

MONTHS = [f"2026-{number:02d}" for number in range(1, 13)]


def ordinary_errors(task):
    """A task body that reports an InternalFailure as a RuntimeError. InternalFailure derives from
    BaseException, which a task engine does not take for a task's own failure: Dask's client then waits
    for the result forever."""

    @functools.wraps(task)
    def body(*args, **kwargs):
        try:
            return task(*args, **kwargs)
        except tabrix.InternalFailure as failure:
            raise RuntimeError(f"internal failure: {failure}") from None

    return body


@ordinary_errors
def build_report(database, month, region):
    """One region's report of one month, built on a worker over its own read-only connection."""
    with closing(sqlite3.connect(f"{Path(database).as_uri()}?mode=ro", uri=True)) as conn:
        return MonthlyReport(conn, month, [region]).build().book()


def build_reports(client, database, months=MONTHS, regions=REGIONS):
    """The book of every region's report of every month, by (month, region)."""
    # Workers need tabrix, not the demo: its code travels with the tasks (as
    # does this script's, when it runs as one).
    cloudpickle.register_pickle_by_value(report_service)
    database = str(Path(database).resolve())
    # Not pure: the same arguments make a new report once the orders change.
    return client.gather({
        (month, region): client.submit(build_report, database, month, region, pure=False)
        for month in months
        for region in regions
    })


def text(value):
    return f"{value:.2f}" if isinstance(value, float) else str(value)


def summary_book(reports):
    """A row of totals for each report of build_reports, and their sums."""
    book = tabrix.Book()
    sheet = book.add_sheet("Summary")
    sheet.cell(1, 1, "Sales by region and month").style = "title"
    sheet.add_merge_cells(1, 1, 1, 5)
    for column, heading in enumerate(["Month", "Region", "Orders", "Quantity", "Revenue"], start=1):
        sheet.cell(2, column, heading)
        sheet.set_width_column(column, 16.0)
    rows = [(month, *totals) for (month, _), report in reports.items() for totals in MonthlyReport.totals(report)]
    for row, values in enumerate(rows, start=3):
        for column, value in enumerate(values, start=1):
            sheet.cell(row, column, text(value))
    total_row = 3 + len(rows)
    sheet.cell(total_row, 1, "Total")
    for column in (3, 4, 5):
        letter = tabrix.column_number_to_letter(column)
        total = sheet.cell(total_row, column, text(sum(values[column - 1] for values in rows)))
        total.formula = f"=SUM({letter}3:{letter}{total_row - 1})"
    return book


@contextmanager
def connect(scheduler=None, workers=2):
    """A client of the scheduler at that address, or of a new LocalCluster of that many worker processes."""
    if scheduler:
        with Client(scheduler) as client:
            yield client
        return
    # Its web server on any free port: another cluster may hold the usual one.
    with LocalCluster(n_workers=workers, threads_per_worker=1, processes=True, dashboard_address=":0") as cluster:
        with Client(cluster) as client:
            yield client


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--scheduler", help="address of a running Dask scheduler (default: a LocalCluster)")
    parser.add_argument("--workers", type=int, default=2, help="worker processes of the LocalCluster")
    parser.add_argument("--database", type=Path, help="orders database, made with random orders when missing")
    parser.add_argument("--orders", type=int, default=60000, help="orders of a new database")
    parser.add_argument("--out", type=Path, help="directory of the summary files (default: a new one)")
    args = parser.parse_args(argv)

    out = args.out or Path(tempfile.mkdtemp(prefix="tabrix-reports-"))
    out.mkdir(parents=True, exist_ok=True)
    database = args.database or out / "orders.sqlite"
    if not database.exists():
        sample_database(args.orders, MONTHS, str(database)).close()

    with connect(args.scheduler, args.workers) as client:
        workers = len(client.scheduler_info()["workers"])
        started = time.perf_counter()
        reports = build_reports(client, database)
        elapsed = time.perf_counter() - started
    print(f"{len(reports)} reports on {workers} workers in {elapsed:.2f} s: {len(reports) / elapsed:.1f} reports/s")

    summary = summary_book(reports)
    files = {"xlsx": out / "summary.xlsx", "html": out / "summary.html"}
    tabrix.write_xlsx(summary, files["xlsx"])
    tabrix.write_html(summary, files["html"])
    sheet = summary.get_sheet_name("Summary")
    total = [sheet.get_value_cell(sheet.max_row, column) for column in (3, 4, 5)]
    print(f"total: {total[0]} orders, quantity {total[1]}, revenue {total[2]}")
    for kind, path in files.items():
        print(f"{kind}: {path}")
    return summary


if __name__ == "__main__":
    main()
