"""Cost of one call into the extension, against CPython's own fast-call builtins.

math.gcd(3, 2) is the baseline the target is set against. It takes no
keywords, so keyword calls are also shown beside round(3, ndigits=2), a
CPython builtin that binds a keyword through the interpreter's own parser.
"""

from __future__ import annotations

import math
import statistics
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
    times: list[list[float]] = [[] for _ in stmts]
    for _ in range(REPEAT):
        for i, timer in enumerate(timers):
            times[i].append(timer.timeit(NUMBER))
    return [statistics.median(t) / NUMBER * 1e9 for t in times]


def run() -> list[Row]:
    # Bound to plain names so the attribute lookup is the same for every side.
    env = {"f": tabrix.get_letter_coordinate, "gcd": math.gcd, "rnd": round}
    loop, gcd, rnd_pos, rnd_kw, pos, kw = per_call_ns(
        ["pass", "gcd(3, 2)", "rnd(3, 2)", "rnd(3, ndigits=2)", "f(3, 2)", "f(row=3, col=2)"], env
    )
    print(f"call overhead (median of {REPEAT} x {NUMBER:,} calls, per call; empty loop {loop:.1f} ns)")
    print(f"  math.gcd(3, 2)                           {gcd:6.1f} ns")
    print(f"  round(3, 2)                              {rnd_pos:6.1f} ns")
    print(f"  round(3, ndigits=2)                      {rnd_kw:6.1f} ns  (+{rnd_kw - rnd_pos:.1f} ns for the keyword)")
    print(f"  get_letter_coordinate(3, 2)              {pos:6.1f} ns  {pos / gcd:.2f}x gcd")
    print(f"  get_letter_coordinate(row=3, col=2)      {kw:6.1f} ns  {kw / gcd:.2f}x gcd, "
          f"{kw / rnd_kw:.2f}x round(3, ndigits=2) (+{kw - pos:.1f} ns for the keywords)")
    return [
        Row("call positional", f"{pos:.1f} ns", f"gcd {gcd:.1f} ns", f"{pos / gcd:.2f}x", f"<= {TARGET}x",
            pos / gcd <= TARGET),
        Row("call keywords", f"{kw:.1f} ns", f"gcd {gcd:.1f} ns", f"{kw / gcd:.2f}x", f"<= {TARGET}x",
            kw / gcd <= TARGET),
        Row("call keywords", f"{kw:.1f} ns", f"round(kw) {rnd_kw:.1f} ns", f"{kw / rnd_kw:.2f}x", f"<= {TARGET}x",
            kw / rnd_kw <= TARGET),
    ]


if __name__ == "__main__":
    print_summary(run())
