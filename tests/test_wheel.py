"""The wheel carries its own libraries: installed into a fresh environment,
away from the source tree, it loads them from the wheel and works."""

import json
import os
import subprocess
import sys
import zipfile

import pytest

from helpers import ROOT

# Grafted into the wheel from the build machine, to be found in the fresh
# environment; every other library the extension brings in is one that a
# manylinux platform provides (the C and C++ runtimes, zlib).
GRAFTED = ["libtbb", "libpcre2-8"]
PLATFORM = ("libc.so", "libm.so", "libstdc++.so", "libgcc_s.so", "ld-linux", "libz.so")

USE = """
import json, pickle

def mapped():
    with open("/proc/self/maps") as maps:
        return {line.split()[-1] for line in maps if ".so" in line}

before = mapped()
import tabrix
from tabrix.readable import create_finder, find_cells_by_str

book = tabrix.Book()
sheet = book.add_sheet("Orders")
for row in range(1, 50001):
    sheet.cell(row, 1, f"order {row}")
    sheet.cell(row, 2, str(row * 3))
text = book.to_json()
finder = create_finder(json.loads(text)["sheets"])
orders = finder.find_sheet_by_regex("(?i)^ord")
print(json.dumps({
    "package": tabrix.__file__,
    "cells": len(orders.cells),
    "found": [c.row for c in find_cells_by_str("order 4999", orders.cells)],
    "round trips": [pickle.loads(pickle.dumps(book)).to_json() == text, tabrix.load_book(text).to_json() == text],
    "loaded": sorted(mapped() - before),
}))
"""


def without_sanitizer():
    # The fresh environment's interpreter loads the plain build, not the
    # sanitized one this suite may be running under.
    return {k: v for k, v in os.environ.items() if k not in ("LD_PRELOAD", "ASAN_OPTIONS", "PYTHONPATH")}


@pytest.fixture(scope="module")
def wheel():
    built = subprocess.run(["make", "-s", "wheel"], cwd=ROOT, env=without_sanitizer(), capture_output=True, text=True)
    assert built.returncode == 0, built.stdout + built.stderr
    (found,) = (ROOT / "dist").glob("tabrix-*.whl")
    return found


def test_wheel_holds_the_linked_libraries(wheel):
    assert "manylinux" in wheel.name
    names = zipfile.ZipFile(wheel).namelist()
    for library in GRAFTED:
        assert any(name.startswith("tabrix.libs/" + library) for name in names), library


def test_installed_wheel_runs_on_its_own_libraries(wheel, tmp_path):
    env = without_sanitizer()
    venv = tmp_path / "venv"
    subprocess.run([sys.executable, "-m", "venv", "--without-pip", venv], env=env, check=True)
    python = venv / "bin" / "python"
    subprocess.run([sys.executable, "-m", "pip", "--python", python, "install", "-q", "--no-index", "--no-deps", wheel],
                   env=env, check=True)
    run = subprocess.run([python, "-I", "-c", USE], cwd=tmp_path, env=env, capture_output=True, text=True)
    assert run.returncode == 0, run.stderr
    result = json.loads(run.stdout)
    site = str(venv / "lib")
    assert result["package"].startswith(site)
    assert result["cells"] == 100000
    assert result["found"] == [4999]
    assert result["round trips"] == [True, True]
    loaded = {os.path.basename(path): path for path in result["loaded"]}
    for library in GRAFTED:
        assert any(name.startswith(library) and path.startswith(site) for name, path in loaded.items()), library
    # The interpreter's own extension modules (lib-dynload) come with Python,
    # whatever the standard library imports (dataclasses brings _opcode).
    from_system = [path for path in loaded.values() if not path.startswith(site) and "/lib-dynload/" not in path]
    assert all(os.path.basename(path).startswith(PLATFORM) for path in from_system), from_system
