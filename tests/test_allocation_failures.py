"""Operations whose allocations fail leave the model as it was.

The core's own allocations cannot be made to fail from Python, so a small
C++ program built against its sources fails each allocation of a model
operation in turn and compares the sheets before and after. The Python
calls are failed the same way through the interpreter's allocation hooks
in _testcapi.
"""

import itertools
import os
import subprocess

import pytest

import tabrix
from helpers import build_core_program

SOURCES = ["structs/sheet.cpp", "structs/cell_store.cpp", "structs/cell.cpp", "structs/coordinate.cpp",
           "memory/cell_pool.cpp", "text/numbers.cpp", "text/datetime.cpp", "utils.cpp"]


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


def book_and_sheet():
    book = tabrix.Book()
    return book, book.add_sheet("S")


def service_and_sheet():
    service = tabrix.Service(None)
    return service, service._add_sheet("S")


# Calls that change the model and hand out a new object for what they made.
CALLS = [
    pytest.param(book_and_sheet, lambda owner, sheet: sheet.cell(5, 5), id="Sheet.cell"),
    pytest.param(book_and_sheet, lambda owner, sheet: sheet.cell(5, 5, "a text longer than sixteen bytes"),
                 id="Sheet.cell-value"),
    pytest.param(book_and_sheet, lambda owner, sheet: owner.add_sheet("New"), id="Book.add_sheet"),
    pytest.param(book_and_sheet, lambda owner, sheet: owner.copy_sheet(sheet), id="Book.copy_sheet"),
    pytest.param(service_and_sheet, lambda owner, sheet: owner._add_sheet("New"), id="Service._add_sheet"),
    pytest.param(service_and_sheet, lambda owner, sheet: owner._copy_sheet(sheet), id="Service._copy_sheet"),
]


@pytest.mark.parametrize("make, call", CALLS)
def test_failed_calls_leave_no_trace(make, call):
    testcapi = pytest.importorskip("_testcapi")
    owner, sheet = make()
    sheet.cell(1, 1, "x")
    before = owner.to_json()
    # The interpreter's allocations fail one at a time, each in a new try,
    # until the call goes through.
    for fail_at in itertools.count():
        testcapi.set_nomemory(fail_at, fail_at + 1)
        try:
            call(owner, sheet)
        except MemoryError:
            pass
        else:
            break
        finally:
            testcapi.remove_mem_hooks()
        assert owner.to_json() == before
    assert owner.to_json() != before
