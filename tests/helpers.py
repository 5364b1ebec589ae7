import os
import shutil
import subprocess
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parent.parent


def awaiting_child(hung):
    """The end of a script that has forked `pid`: it waits a minute for the
    child and prints its exit code, or kills it and prints `hung`."""
    return f"""
for _ in range(600):
    done, status = os.waitpid(pid, os.WNOHANG)
    if done:
        print(os.waitstatus_to_exitcode(status))
        break
    time.sleep(0.1)
else:
    os.kill(pid, 9)
    print({hung!r})
"""


def coords(cells):
    """(row, column) of each cell, in the order given."""
    return [(c.row, c.column) for c in cells]


def assert_consistent(sheet):
    """The store agrees with itself: unique sorted coordinates, each one
    finding its own cell, and the representation counting them all."""
    cells = sheet.cells
    found = coords(cells)
    assert found == sorted(set(found))
    for c in cells:
        assert sheet.get_value_cell(c.row, c.column) == c.value
    assert repr(sheet).endswith(f" cells: {len(cells)}")
    assert sheet.max_row == max((r for r, _ in found), default=0)
    assert sheet.max_column == max((col for _, col in found), default=0)


def build_core_program(directory, source, core_sources, *flags):
    """A program of tests/core built in `directory` against some of the
    core's own sources; the test is skipped when there is no compiler."""
    compiler = shutil.which("g++")
    if compiler is None:
        pytest.skip("needs g++")
    program = directory / Path(source).stem
    subprocess.run(
        [compiler, "-std=c++20", "-O1", f"-I{ROOT}", str(ROOT / "tests/core" / source),
         *(str(ROOT / "core" / name) for name in core_sources), *flags, "-o", str(program)],
        check=True,
    )
    return program


def soffice_env(profile):
    """The environment for LibreOffice with its own profile: no sanitizer
    runtime, which a spreadsheet program must not load."""
    env = {k: v for k, v in os.environ.items() if k not in ("LD_PRELOAD", "ASAN_OPTIONS")}
    env["HOME"] = str(profile)
    return env


def convert_with_libreoffice(path, target, infilter=None):
    """Converts `path` with headless LibreOffice into its folder, as
    ``--convert-to target`` ("xlsx", "csv:..."), reading it with `infilter`
    when given; returns the new file's path. The test is skipped when
    LibreOffice is not installed."""
    soffice = shutil.which("soffice") or shutil.which("libreoffice")
    if soffice is None:
        pytest.skip("needs LibreOffice (libreoffice-calc-nogui)")
    profile = path.parent / "profile"
    reading = [f"--infilter={infilter}"] if infilter else []
    subprocess.run([soffice, f"-env:UserInstallation=file://{profile}", "--headless", *reading, "--convert-to", target,
                    "--outdir", str(path.parent), str(path)],
                   check=True, capture_output=True, timeout=180, env=soffice_env(profile))
    return path.with_suffix("." + target.split(":")[0])
