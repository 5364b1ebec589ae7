"""Operations whose allocations fail leave the model as it was.

The core's own allocations cannot be made to fail from Python, so a small
C++ program built against its sources fails each allocation of a model
operation in turn and compares the sheets before and after.
"""

import os
import subprocess

import pytest

from helpers import build_core_program

SOURCES = ["structs/sheet.cpp", "structs/cell_store.cpp", "structs/cell.cpp", "structs/coordinate.cpp",
           "cell_pool.cpp", "numbers.cpp", "datetime.cpp", "utils.cpp", "text_buffer.cpp"]


@pytest.fixture(scope="module")
def program(tmp_path_factory):
    return build_core_program(tmp_path_factory.mktemp("core"), "failing_allocations.cpp", SOURCES,
                              "-Wl,--wrap=malloc")


@pytest.mark.parametrize("scenario", ["cells", "layout", "copies", "deletions"])
def test_failed_operations_change_nothing(program, scenario):
    # The program is built without the sanitizer: a runtime preloaded for the
    # extension would pair its own operator delete with the program's new.
    env = {name: value for name, value in os.environ.items() if name != "LD_PRELOAD"}
    done = subprocess.run([program, scenario], capture_output=True, text=True, env=env)
    assert (done.returncode, done.stdout) == (0, "ok\n"), done.stderr

