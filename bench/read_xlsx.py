"""Reading XLSX files: tabrix.read_xlsx against python-calamine (each sheet
to Python values) and openpyxl in its read-only mode (iterating values),
over 1,000,000 cells of export.py's mix written by XlsxWriter (shared
strings) and by tabrix (inline strings); the memory a read takes beside the
book it makes; and a folder of 100 workbooks of 10,000 cells searched once.

Run alone: `python bench/read_xlsx.py`; `--one-core` is the child mode,
pinned to one core, which prints its medians as JSON; `--growth FILE` is
the child that measures the memory of one read.
"""

from __future__ import annotations

import json
import os
import random
import subprocess
import sys
import tempfile

import openpyxl
import xlsxwriter
from _harness import Row, best_of, interleaved_medians, one_core, peak_growth, print_summary, resident_megabytes
from export import SEED, build_book, value_texts
from python_calamine import CalamineWorkbook
from xlsx import typed_rows

import tabrix

ROUNDS = 5
FOLDER_BOOKS, FOLDER_ROWS, FOLDER_COLS = 100, 500, 20
TARGETS = {"python-calamine": 3.0, "openpyxl": 20.0, "folder": 5.0}


def write_files(directory: str) -> dict[str, str]:
    paths = {"XlsxWriter": os.path.join(directory, "xlsxwriter.xlsx"),
             "tabrix": os.path.join(directory, "tabrix.xlsx")}
    workbook = xlsxwriter.Workbook(paths["XlsxWriter"], {"default_date_format": "yyyy-mm-dd hh:mm:ss"})
    sheet = workbook.add_worksheet("Data")
    for r, row in enumerate(typed_rows()):
        sheet.write_row(r, 0, row)
    workbook.close()
    tabrix.write_xlsx(build_book(), paths["tabrix"])
    return paths


def write_folder(directory: str) -> list[str]:
    rng = random.Random(SEED)
    paths = []
    for n in range(FOLDER_BOOKS):
        book = tabrix.Book()
        cell = book.add_sheet("Data").cell
        texts = iter(value_texts(FOLDER_ROWS * FOLDER_COLS, rng))
        for r in range(1, FOLDER_ROWS + 1):
            for c in range(1, FOLDER_COLS + 1):
                cell(r, c, next(texts))
        paths.append(os.path.join(directory, f"report{n:03}.xlsx"))
        tabrix.write_xlsx(book, paths[-1])
    return paths


def calamine_reads(path: str):
    return CalamineWorkbook.from_path(path).get_sheet_by_index(0).to_python()


def openpyxl_reads(path: str) -> int:
    workbook = openpyxl.load_workbook(path, read_only=True)
    count = sum(1 for row in workbook.worksheets[0].iter_rows(values_only=True) for _ in row)
    workbook.close()
    return count


def tabrix_searches(paths: list[str], needle: str) -> int:
    return sum(len(sheet.find_cells_by_str(needle)) for path in paths
               for sheet in tabrix.read_xlsx_finder(path).sheets)


def calamine_searches(paths: list[str], needle: str) -> int:
    found = 0
    for path in paths:
        for row in CalamineWorkbook.from_path(path).get_sheet_by_index(0).to_python():
            for value in row:
                if isinstance(value, str) and value.strip() == needle:
                    found += 1
    return found


def measure() -> dict[str, float]:
    out: dict[str, float] = {}
    with tempfile.TemporaryDirectory() as directory:
        paths = write_files(directory)
        for writer, path in paths.items():
            (ours, peer), _ = interleaved_medians([lambda: tabrix.read_xlsx(path), lambda: calamine_reads(path)],
                                                  ROUNDS)
            out[f"{writer} tabrix"], out[f"{writer} python-calamine"] = ours, peer
            out[f"{writer} openpyxl"], _ = best_of(lambda: openpyxl_reads(path), 1)
        folder = write_folder(directory)
        needle = next(text for text in value_texts(100, random.Random(SEED)) if text.startswith("x"))
        (ours, peer), (found, peer_found) = interleaved_medians(
            [lambda: tabrix_searches(folder, needle), lambda: calamine_searches(folder, needle)], ROUNDS)
        assert found == peer_found, (found, peer_found)
        out["folder tabrix"], out["folder python-calamine"] = ours, peer
    return out


def growth() -> dict[str, float] | None:
    """The rise of resident memory while read_xlsx reads the XlsxWriter file,
    and what the book keeps once read, in a fresh child."""
    with tempfile.TemporaryDirectory() as directory:
        path = write_files(directory)["XlsxWriter"]
        child = subprocess.run([sys.executable, __file__, "--growth", path], capture_output=True, text=True,
                               check=True)
    return json.loads(child.stdout.splitlines()[-1])


def child_growth(path: str) -> dict[str, float] | None:
    tabrix.read_xlsx(path)  # the pool and the allocator warm
    before = resident_megabytes("VmRSS")
    kept: list = []
    peak = peak_growth(lambda: kept.append(tabrix.read_xlsx(path)))
    after = resident_megabytes("VmRSS")
    if peak is None or before is None or after is None:
        return None
    return {"peak": peak, "book": after - before}


def run() -> list[Row]:
    default, single = measure(), one_core(__file__)
    memory = growth()
    print(f"read_xlsx: 1,000,000 cells of export.py's mix; medians of {ROUNDS} interleaved rounds "
          "(openpyxl read-only: one run)")
    rows = []
    for label, m in (("2 cores", default), ("one core", single)):
        if m is None:
            continue
        for writer in ("XlsxWriter", "tabrix"):
            ours = m[f"{writer} tabrix"]
            line = f"  {label:9} {writer + ' file':16} read_xlsx {ours * 1e3:6.0f} ms"
            for peer in ("python-calamine", "openpyxl"):
                ratio = m[f"{writer} {peer}"] / ours
                line += f"   {peer} {m[f'{writer} {peer}'] * 1e3:6.0f} ms {ratio:5.1f}x"
                rows.append(Row(f"read_xlsx, {writer} file, {label}", f"{ours * 1e3:.0f} ms",
                                f"{peer} {m[f'{writer} {peer}'] * 1e3:.0f} ms", f"{ratio:.1f}x",
                                f">= {TARGETS[peer]:g}x", ratio >= TARGETS[peer]))
            print(line)
        ratio = m["folder python-calamine"] / m["folder tabrix"]
        print(f"  {label:9} {FOLDER_BOOKS} workbooks searched: read_xlsx_finder {m['folder tabrix'] * 1e3:.0f} ms, "
              f"python-calamine and a loop {m['folder python-calamine'] * 1e3:.0f} ms, {ratio:.1f}x")
        rows.append(Row(f"{FOLDER_BOOKS} workbooks searched, {label}", f"{m['folder tabrix'] * 1e3:.0f} ms",
                        f"python-calamine {m['folder python-calamine'] * 1e3:.0f} ms", f"{ratio:.1f}x",
                        f">= {TARGETS['folder']:g}x", ratio >= TARGETS["folder"]))
    if memory is not None:
        print(f"  resident memory rises by {memory['peak']:.0f} MB while reading, for a book that keeps "
              f"{memory['book']:.0f} MB")
        rows.append(Row("read_xlsx memory beside the book", f"{memory['peak'] - memory['book']:.0f} MB", "", "",
                        "<= 64 MB", memory["peak"] - memory["book"] <= 64))
    return rows


if __name__ == "__main__":
    if sys.argv[1:] == ["--one-core"]:
        print(json.dumps(measure()))
    elif sys.argv[1:2] == ["--growth"]:
        print(json.dumps(child_growth(sys.argv[2])))
    else:
        print_summary(run())
