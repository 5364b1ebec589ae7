"""Runs every benchmark in order, prints one summary table and puts it, with
the date and the machine, at the end of docs/performance.md."""

from __future__ import annotations

import datetime
import importlib
import os
import platform
import re
import sys
import time
from pathlib import Path

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from _harness import Row, print_summary  # noqa: E402

PAGE = Path(__file__).resolve().parents[1] / "docs" / "performance.md"
SECTION = re.compile(r"(<!-- bench: start -->\n).*?(<!-- bench: end -->)", re.S)

# Each module has run() -> list[Row] and can also be run on its own.
BENCHMARKS = ["call_overhead", "model", "export", "files", "xlsx", "styles", "html", "load_book", "search",
              "literal_search", "reader", "interrupt", "many_reports", "number_format", "read_xlsx", "arrow"]


def machine() -> str:
    """The processor, its cores and the system, as far as Linux tells them."""
    model = "an unknown processor"
    try:
        with open("/proc/cpuinfo") as info:
            model = next((line.split(":", 1)[1].strip() for line in info if line.startswith("model name")), model)
    except OSError:
        pass
    try:
        system = platform.freedesktop_os_release()["PRETTY_NAME"]
    except (OSError, KeyError):
        system = platform.system()
    return f"{os.cpu_count()} cores of {model}, {system}, Python {platform.python_version()}"


def markdown(rows: list[Row], seconds: float) -> str:
    cell = lambda text: text.replace("|", "\\|")  # noqa: E731
    lines = [f"Run on {datetime.date.today():%d %B %Y} ({seconds:.0f} s) on {machine()}.", "",
             "| phase | tabrix | peer | ratio | target | met? |", "|---|---|---|---|---|---|"]
    lines += [f"| {' | '.join(map(cell, (r.phase, r.tabrix, r.peer, r.ratio, r.target)))} | {'yes' if r.met else 'NO'} |"
              for r in rows]
    return "\n".join(lines) + "\n"


def refresh_page(rows: list[Row], seconds: float) -> None:
    """Replaces the page's section between its bench markers."""
    text = PAGE.read_text()
    if not SECTION.search(text):
        print(f"{PAGE}: no bench markers, left as it is")
        return
    PAGE.write_text(SECTION.sub(lambda m: m[1] + markdown(rows, seconds) + m[2], text))
    print(f"wrote the summary to {PAGE}")


def main() -> None:
    rows = []
    start = time.perf_counter()
    for name in BENCHMARKS:
        rows += importlib.import_module(name).run()
        print()
    seconds = time.perf_counter() - start
    print(f"summary ({seconds:.0f} s)")
    print_summary(rows)
    refresh_page(rows, seconds)


if __name__ == "__main__":
    main()
