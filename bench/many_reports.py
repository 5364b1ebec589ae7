"""Reports per second of examples/distributed_reports.py: every region's report of every month (60 reports of
about 20,000 cells over 240,000 orders) built as Dask tasks on a LocalCluster of one worker process and of two,
against the same reports built one after another in this process.

Run alone: `python bench/many_reports.py`. Each figure is the median of interleaved rounds (every case
once per round); the clusters are started before timing. The worker processes are the parallelism here, not the
worker pool, so there is no one-core run: one core would only share it between the workers.
"""

from __future__ import annotations

import sys
import tempfile
from contextlib import ExitStack
from pathlib import Path

from _harness import Row, interleaved_medians, print_summary

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "examples"))

from distributed_reports import MONTHS, build_report, build_reports, connect  # noqa: E402
from report_service import REGIONS, sample_database  # noqa: E402

ORDERS = 240_000
ROUNDS = 5
# Two workers on two shared cores, with the client and the scheduler beside them.
TWO_WORKERS_MIN = 1.3


def in_process(database):
    return {(month, region): build_report(database, month, region) for month in MONTHS for region in REGIONS}


def run() -> list[Row]:
    reports = len(MONTHS) * len(REGIONS)
    with tempfile.TemporaryDirectory() as directory:
        database = str(Path(directory) / "orders.sqlite")
        sample_database(ORDERS, MONTHS, database).close()
        with ExitStack() as stack:
            clients = {n: stack.enter_context(connect(workers=n)) for n in (1, 2)}
            cases = {"in this process": lambda: in_process(database)}
            cases |= {f"{n} worker{'s' * (n > 1)}": (lambda c=c: build_reports(c, database)) for n, c in clients.items()}
            for case in cases.values():  # the workers import and connect on their first task
                assert len(case()) == reports
            medians, _ = interleaved_medians(list(cases.values()), ROUNDS)

    rate = {name: reports / seconds for name, seconds in zip(cases, medians)}
    print(f"distributed reports: {reports} reports over {ORDERS:,} orders, median of {ROUNDS} interleaved rounds")
    for name, value in rate.items():
        print(f"  {name:16} {value:6.1f} reports/s")
    one, two, alone = rate["1 worker"], rate["2 workers"], rate["in this process"]
    return [
        Row("reports, 1 worker", f"{one:.1f}/s", f"in process {alone:.1f}/s", f"{one / alone:.2f}x", "", True),
        Row("reports, 2 workers", f"{two:.1f}/s", f"1 worker {one:.1f}/s", f"{two / one:.2f}x",
            f">= {TWO_WORKERS_MIN:g}x", two / one >= TWO_WORKERS_MIN),
    ]


if __name__ == "__main__":
    print_summary(run())
