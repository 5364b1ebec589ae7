"""Cost of one call into the extension, against math.gcd as a C builtin baseline."""

from __future__ import annotations

import math
import timeit

from _harness import Row, print_summary

import tabrix

NUMBER = 1_000_000
REPEAT = 7
TARGET = 1.5


def per_call_ns(stmts: list[str], env: dict) -> list[float]:
    # Rounds interleave the statements, so a slow spell of the machine hits
    # every side alike instead of skewing one ratio.
    timers = [timeit.Timer(stmt, globals=env) for stmt in stmts]
    best = [float("inf")] * len(stmts)
    for _ in range(REPEAT):
        for i, timer in enumerate(timers):
            best[i] = min(best[i], timer.timeit(NUMBER))
    return [b / NUMBER * 1e9 for b in best]


def run() -> list[Row]:
    # Bound to plain names so the attribute lookup is the same for every side.
    env = {"f": tabrix.get_letter_coordinate, "gcd": math.gcd}
    loop, gcd, pos, kw = per_call_ns(["pass", "gcd(3, 2)", "f(3, 2)", "f(row=3, col=2)"], env)
    print(f"call overhead (best of {REPEAT} x {NUMBER:,} calls, per call; empty loop {loop:.1f} ns)")
    print(f"  math.gcd(3, 2)                           {gcd:6.1f} ns")
    rows = []
    for label, ns in (("get_letter_coordinate(3, 2)", pos), ("get_letter_coordinate(row=3, col=2)", kw)):
        # The ratio is taken with the timeit loop subtracted, which is stricter
        # than the raw one because the loop cost is shared by both sides.
        net = (ns - loop) / (gcd - loop)
        print(f"  {label:40} {ns:6.1f} ns  {ns / gcd:.2f}x gcd raw, {net:.2f}x net of loop")
        rows.append(Row(f"call {'keywords' if 'row=' in label else 'positional'} (net)",
                        f"{ns:.1f} ns", f"{gcd:.1f} ns", f"{net:.2f}x", f"<= {TARGET}x", net <= TARGET))
    return rows


if __name__ == "__main__":
    print_summary(run())
