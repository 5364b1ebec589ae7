"""How soon Ctrl-C stops a long search, against a pure-Python loop doing the
same work (the interpreter checks for signals between bytecodes).

Run alone: `python bench/interrupt.py`. A child interpreter runs the search
again and again; this process sends it SIGINT at a random moment of each
call and times how long the KeyboardInterrupt takes to come out. Medians of
interleaved rounds, on both cores and on one (`taskset -c 0`).
"""

from __future__ import annotations

import random
import select
import shutil
import signal
import statistics
import subprocess
import sys
import textwrap
import time

from _harness import Row, print_summary

ROUNDS = 7
TARGET_MS = 100

CHILD = """
import sys, tabrix
space = "\\u3000" * 3000
book = tabrix.Book()
sheet = book.add_sheet("S")
for row in range(1, 20_001):
    sheet.cell(row, 1, space)
texts = [space] * 2_000_000  # str.strip is quick: more of them to last as long
calls = {
    "tabrix": lambda: sheet.find_cells_by_str("x"),
    "python": lambda: [t for t in texts if t.strip() == "x"],
}
for line in sys.stdin:
    print("calling", flush=True)
    try:
        calls[line.strip()]()
        print("finished", flush=True)
    except KeyboardInterrupt:
        print("interrupted", flush=True)
"""


def start(one_core: bool) -> subprocess.Popen:
    command = [sys.executable, "-c", textwrap.dedent(CHILD)]
    if one_core:
        command = ["taskset", "-c", "0", *command]
    return subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)


def latency(child: subprocess.Popen, side: str, rng: random.Random) -> float:
    child.stdin.write(side + "\n")
    assert child.stdout.readline().strip() == "calling"
    time.sleep(rng.uniform(0.2, 0.4))
    child.send_signal(signal.SIGINT)
    sent = time.perf_counter()
    ready, _, _ = select.select([child.stdout], [], [], 60)
    answer = child.stdout.readline().strip() if ready else "silent"
    if answer != "interrupted":
        raise RuntimeError(f"{side}: the call {answer} before the signal took effect; make it longer")
    return time.perf_counter() - sent


def measure(one_core: bool) -> tuple[float, float]:
    rng = random.Random(7)
    child = start(one_core)
    try:
        times: dict[str, list[float]] = {"tabrix": [], "python": []}
        for _ in range(ROUNDS):
            for side in times:  # interleaved, so a slow spell hits both sides
                times[side].append(latency(child, side, rng))
    finally:
        child.kill()
        child.wait()
    return statistics.median(times["tabrix"]) * 1e3, statistics.median(times["python"]) * 1e3


def run() -> list[Row]:
    print(f"Ctrl-C latency: SIGINT during a 20,000-cell search, median of {ROUNDS} interleaved rounds")
    out = []
    setups = [("2 cores", False)] + ([("one core", True)] if shutil.which("taskset") else [])
    for label, one_core in setups:
        ours, peer = measure(one_core)
        print(f"  {label:9} tabrix {ours:6.1f} ms   python loop {peer:6.1f} ms")
        out.append(Row(f"Ctrl-C latency, {label}", f"{ours:.1f} ms", f"python loop {peer:.1f} ms",
                       f"{ours - peer:+.1f} ms", f"<= {TARGET_MS} ms", ours <= TARGET_MS))
    return out


if __name__ == "__main__":
    print_summary(run())
