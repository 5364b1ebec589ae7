"""The document model on a 1,000,000-cell sheet against openpyxl: time per phase and memory per cell.

Run alone: `python bench/model.py`. `--memory LIB` is the child mode that
measures one library's resident memory in a fresh process.
"""

from __future__ import annotations

import datetime as dt
import gc
import operator
import os
import random
import statistics
import subprocess
import sys

from _harness import Row, print_summary, stopwatch

ROWS, COLS = 50_000, 20
CELLS = ROWS * COLS
DELETE_AT, DELETE_COUNT = 10, 1_000
SEED = 20240131
ROUNDS = 3

WORDS = ("north", "south", "east", "west", "alpha", "beta", "gamma", "total", "net", "gross",
         "open", "closed", "paid", "due", "item", "unit", "box", "crate", "red", "blue")
EPOCH = dt.datetime(2020, 1, 1)
FIVE_YEARS = 5 * 365 * 86_400

# target: (minimum openpyxl/tabrix time ratio)
TIME_TARGETS = {"build": 10.0, "read back": 10.0, "list": 10.0, "delete rows": 20.0}
BYTES_PER_CELL_MAX = 100.0
MEMORY_RATIO_MIN = 3.0


def make_inputs() -> tuple[list[list[str]], list[list[object]]]:
    """The cell texts (tabrix's input) and the same values as natural Python types (openpyxl's)."""
    rng = random.Random(SEED)
    texts: list[list[str]] = []
    typed: list[list[object]] = []
    for _ in range(ROWS):
        trow: list[str] = []
        vrow: list[object] = []
        for _ in range(COLS):
            kind = rng.random()
            if kind < 0.60:
                v: object = f"{rng.choice(WORDS)} {rng.choice(WORDS)}"[: rng.randint(3, 12)]
                t = v
            elif kind < 0.85:
                v = rng.randint(-1_000_000, 1_000_000)
                t = str(v)
            elif kind < 0.95:
                v = round(rng.uniform(-10_000, 10_000), 2)
                t = repr(v)
            else:
                v = EPOCH + dt.timedelta(seconds=rng.randrange(FIVE_YEARS))
                t = v.strftime("%Y-%m-%d %H:%M:%S")
            trow.append(t)
            vrow.append(v)
        texts.append(trow)
        typed.append(vrow)
    return texts, typed


def build_tabrix(texts):
    import tabrix

    book = tabrix.Book()
    sheet = book.add_sheet("Data")
    cell = sheet.cell
    for r, row in enumerate(texts, 1):
        for c, text in enumerate(row, 1):
            cell(r, c, text)
    return book, sheet


def build_openpyxl(typed):
    import openpyxl

    book = openpyxl.Workbook()
    sheet = book.active
    cell = sheet.cell
    for r, row in enumerate(typed, 1):
        for c, value in enumerate(row, 1):
            cell(row=r, column=c, value=value)
    return book, sheet


def time_tabrix(texts) -> tuple[dict, list[str], str]:
    t: dict = {}
    with stopwatch(t, "build"):
        book, sheet = build_tabrix(texts)
    get = sheet.get_value_cell
    with stopwatch(t, "read back"):
        values = [get(r, c) for r in range(1, ROWS + 1) for c in range(1, COLS + 1)]
    with stopwatch(t, "list"):
        cells = sheet.cells
    assert len(cells) == CELLS
    del cells
    with stopwatch(t, "delete rows"):
        sheet.delete_rows(DELETE_AT, DELETE_COUNT)
    after = get(DELETE_AT, 1)
    del book, sheet
    return t, values, after


def time_openpyxl(typed) -> tuple[dict, list[str], str]:
    t: dict = {}
    with stopwatch(t, "build"):
        book, sheet = build_openpyxl(typed)
    cell = sheet.cell
    # The same output as tabrix's read back: every value as text.
    with stopwatch(t, "read back"):
        values = [str(cell(row=r, column=c).value) for r in range(1, ROWS + 1) for c in range(1, COLS + 1)]
    with stopwatch(t, "list"):
        cells = [c for row in sheet.iter_rows() for c in row]
    assert len(cells) == CELLS
    del cells
    with stopwatch(t, "delete rows"):
        sheet.delete_rows(DELETE_AT, DELETE_COUNT)
    after = str(sheet.cell(row=DELETE_AT, column=1).value)
    del book, sheet
    return t, values, after


def time_loop_floor(texts) -> dict:
    """The build and read-back loops with a near-free C call in place of the library's.

    The call takes the two ints and makes a new object that the cyclic
    garbage collector does not track, as the library's calls do: making and
    freeing a tracked one (a slice, a tuple) costs more than the whole of
    get_value_cell. It only adds them: a call with work of its own, such as
    math.hypot (some 45 ns here), would overstate the floor.
    """
    t: dict = {}
    call = operator.add
    with stopwatch(t, "build"):
        for r, row in enumerate(texts, 1):
            for c, _ in enumerate(row, 1):
                call(r, c)
    # Kept past the stopwatch, as the libraries' values are: freeing them is not the loop's cost.
    with stopwatch(t, "read back"):
        values = [call(r, c) for r in range(1, ROWS + 1) for c in range(1, COLS + 1)]
    del values
    return t


def run_timing() -> list[Row]:
    texts, typed = make_inputs()
    print(f"model: {ROWS:,} rows x {COLS} columns = {CELLS:,} cells "
          f"(60% text, 25% int, 10% float, 5% date-time; seed {SEED}); medians of {ROUNDS} interleaved rounds")
    rounds: dict[str, list[dict]] = {"tabrix": [], "openpyxl": [], "floor": []}
    for _ in range(ROUNDS):
        # In every round, so that it meets the same state of the memory.
        rounds["floor"].append(time_loop_floor(texts))
        tx_round, tx_values, tx_after = time_tabrix(texts)
        gc.collect()
        op_round, op_values, op_after = time_openpyxl(typed)
        gc.collect()
        rounds["tabrix"].append(tx_round)
        rounds["openpyxl"].append(op_round)
    tx, op = ({phase: statistics.median(r[phase] for r in rounds[lib]) for phase in TIME_TARGETS}
              for lib in ("tabrix", "openpyxl"))
    floor = {phase: statistics.median(r[phase] for r in rounds["floor"]) for phase in rounds["floor"][0]}
    # Both sides must have done the same work for the ratios to mean anything;
    # tabrix writes whole floats without ".0", so floats compare by value.
    mismatches = sum(
        a != b and not (isinstance(v, float) and float(a) == v)
        for a, b, v in zip(tx_values, op_values, (v for row in typed for v in row))
    )
    if mismatches or tx_after != op_after:
        print(f"  WARNING: outputs differ: {mismatches} read-back values, after delete {tx_after!r} vs {op_after!r}")
    del tx_values, op_values

    rows = []
    # The loop floor bounds any ratio: openpyxl / floor is the best reachable.
    print(f"  {'phase':12} {'tabrix':>10} {'openpyxl':>10} {'ratio':>8}   {'loop floor':>10} {'best ratio':>10}")
    for phase, minimum in TIME_TARGETS.items():
        ratio = op[phase] / tx[phase]
        bound = f"{floor[phase]:9.3f}s {op[phase] / floor[phase]:9.1f}x" if phase in floor else ""
        print(f"  {phase:12} {tx[phase]:9.3f}s {op[phase]:9.3f}s {ratio:7.1f}x   {bound}".rstrip())
        rows.append(Row(phase, f"{tx[phase]:.3f} s", f"{op[phase]:.3f} s", f"{ratio:.1f}x",
                        f">= {minimum:g}x", ratio >= minimum))
    return rows


def resident_bytes() -> int:
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


def memory_child(lib: str) -> None:
    # Import and inputs come first: only the model's own growth is counted.
    if lib == "tabrix":
        import tabrix  # noqa: F401
    else:
        import openpyxl  # noqa: F401
    # Both input lists stay alive: freeing one would leave reusable free
    # slots for one side's allocator only.
    texts, typed = make_inputs()
    inputs = texts if lib == "tabrix" else typed
    gc.collect()
    before = resident_bytes()
    model = build_tabrix(inputs) if lib == "tabrix" else build_openpyxl(inputs)
    gc.collect()
    after = resident_bytes()
    print((after - before) / CELLS)
    del model


def run_memory() -> list[Row]:
    per_cell = {}
    for lib in ("tabrix", "openpyxl"):
        out = subprocess.run([sys.executable, __file__, "--memory", lib], check=True, capture_output=True, text=True)
        per_cell[lib] = float(out.stdout.split()[-1])
    ratio = per_cell["openpyxl"] / per_cell["tabrix"]
    print(f"memory: RSS growth per cell while building {CELLS:,} cells, each library in a fresh process")
    print(f"  tabrix {per_cell['tabrix']:.1f} B/cell, openpyxl {per_cell['openpyxl']:.1f} B/cell, ratio {ratio:.1f}x"
          " (input values are created beforehand, so openpyxl's int/float/datetime objects are not counted)")
    return [
        Row("memory per cell", f"{per_cell['tabrix']:.1f} B", f"{per_cell['openpyxl']:.1f} B", "",
            f"< {BYTES_PER_CELL_MAX:g} B", per_cell["tabrix"] < BYTES_PER_CELL_MAX),
        Row("memory ratio", "", "", f"{ratio:.1f}x", f">= {MEMORY_RATIO_MIN:g}x", ratio >= MEMORY_RATIO_MIN),
    ]


def run() -> list[Row]:
    rows = run_timing()
    print()
    return rows + run_memory()


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "--memory":
        memory_child(sys.argv[2])
    else:
        print_summary(run())
