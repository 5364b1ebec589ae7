"""Where the package's writers put their bytes: paths (replaced in one step,
never left half written) and binary file objects; anything else refused."""

import contextlib
import io
import os
import pathlib
import subprocess
import sys

import pytest

import tabrix


@pytest.fixture
def report(book):
    sheet = book.add_sheet("Report")
    for row in range(1, 40):
        sheet.cell(row, 1, f"line {row} ünïcode")
        sheet.cell(row, 2).set_value_number(row / 7)
    return book


def xlsx_bytes(book):
    # The same book always gives the same bytes, whatever the target.
    memory = io.BytesIO()
    tabrix.write_xlsx(book, memory)
    return memory.getvalue()


def csv_of(book):
    sheet = book.sheets[0]
    columns = range(1, sheet.max_column + 1)
    return b"".join(b",".join(sheet.get_value_cell(row, col).encode() for col in columns) + b"\r\n"
                    for row in range(1, sheet.max_row + 1))


# name: (write(report, file), the bytes it writes)
WRITERS = {
    "write_json": (tabrix.write_json, lambda book: book.to_json().encode()),
    "write_xlsx": (tabrix.write_xlsx, xlsx_bytes),
    "write_csv": (lambda book, file: tabrix.write_csv(book.sheets[0], file), csv_of),
    "write_html": (tabrix.write_html, lambda book: tabrix.render_html(book).encode()),
}


@pytest.fixture(params=list(WRITERS))
def writer(request):
    return WRITERS[request.param]


@pytest.fixture
def writer_name(request):
    return request.node.callspec.params["writer"]


@pytest.mark.parametrize("as_path", [str, pathlib.Path, os.fsencode], ids=["str", "PathLike", "bytes"])
def test_a_path_gets_the_bytes_and_nothing_else_is_left(tmp_path, report, writer, as_path):
    write, expected = writer
    target = tmp_path / "out"
    target.write_bytes(b"old content, longer than nothing" * 1000)
    os.chmod(target, 0o640)
    write(report, as_path(str(target)))
    assert target.read_bytes() == expected(report)
    assert os.listdir(tmp_path) == ["out"]
    assert target.stat().st_mode & 0o777 == 0o640


def test_a_link_is_followed_and_kept(tmp_path, report, writer):
    write, expected = writer
    (tmp_path / "real").write_bytes(b"old")
    (tmp_path / "link").symlink_to("real")
    write(report, tmp_path / "link")
    assert (tmp_path / "link").is_symlink()
    assert (tmp_path / "real").read_bytes() == expected(report)


class ShortWrites(io.RawIOBase):
    """A raw file that takes at most 1000 bytes a call."""

    def __init__(self):
        self.data = bytearray()
        self.calls = 0

    def writable(self):
        return True

    def write(self, b):
        self.calls += 1
        taken = bytes(b[:1000])
        self.data += taken
        return len(taken)


def test_file_objects_get_the_same_bytes(tmp_path, report, writer):
    write, expected = writer
    memory = io.BytesIO()
    write(report, memory)
    assert memory.getvalue() == expected(report)
    with open(tmp_path / "f", "wb") as file:
        write(report, file)
    assert (tmp_path / "f").read_bytes() == expected(report)
    raw = ShortWrites()
    write(report, raw)
    assert bytes(raw.data) == expected(report) and raw.calls > 1


def test_a_large_document_reaches_a_file_object_in_few_writes(book, writer):
    write, expected = writer
    sheet = book.add_sheet("Big")
    for row in range(1, 60_001):
        sheet.cell(row, 1, "some text in a cell")
    sizes = []

    class Counting(io.BytesIO):
        def write(self, b):
            sizes.append(len(b))
            return super().write(b)

    file = Counting()
    write(book, file)
    assert file.getvalue() == expected(book)
    assert len(sizes) < 20 and min(sizes[:-1], default=1 << 18) >= 1 << 18


def test_bad_paths_raise_os_errors_with_the_filename(tmp_path, report, writer):
    write, _ = writer
    with pytest.raises(IsADirectoryError) as raised:
        write(report, tmp_path)
    assert raised.value.filename == tmp_path and raised.value.errno
    missing = str(tmp_path / "missing" / "out")
    with pytest.raises(FileNotFoundError) as raised:
        write(report, missing)
    assert raised.value.filename == missing
    assert os.listdir(tmp_path) == []


def test_file_objects_raise_their_own_errors(tmp_path, report, writer):
    write, _ = writer
    (tmp_path / "r").write_bytes(b"kept")
    with open(tmp_path / "r", "rb") as read_only, pytest.raises(io.UnsupportedOperation):
        write(report, read_only)
    closed = io.BytesIO()
    closed.close()
    with pytest.raises(ValueError, match="closed"):
        write(report, closed)
    with open(tmp_path / "t", "w") as text, pytest.raises(TypeError):
        write(report, text)
    assert (tmp_path / "r").read_bytes() == b"kept"


@pytest.mark.parametrize("target", [3, None, b"x".decode, object()], ids=["int", "None", "function", "object"])
def test_anything_else_is_a_type_error_naming_what_is_taken(report, writer, writer_name, target):
    write, _ = writer
    with pytest.raises(TypeError, match=rf"^{writer_name}\(\) takes a path or a binary file object, not "):
        write(report, target)


def test_a_file_object_that_changes_the_book_gets_the_book_as_it_was(book, writer):
    write, expected = writer
    sheet = book.add_sheet("Big")
    # Texts that compress little, so that every writer writes more than once.
    for row in range(1, 60_001):
        sheet.cell(row, 1, f"{row * 2654435761 % 2**32:08x} in a cell")
    before = expected(book)

    class Meddling(io.BytesIO):
        def write(self, b):
            sheet.cell(1, 1, "changed")
            return super().write(b)

    target = Meddling()
    write(book, target)
    assert target.getvalue() == before
    assert sheet.get_value_cell(1, 1) == "changed"


def test_ctrl_c_leaves_the_path_as_it_was(tmp_path):
    # In a child: the KeyboardInterrupt must not reach the test run.
    path = tmp_path / "out.json"
    path.write_text("old")
    source = f"""
import os, threading, _thread
import tabrix
book = tabrix.Book()
cell = book.add_sheet("S").cell
for row in range(1, 300_001):
    for col in (1, 2, 3):
        cell(row, col, "some text")
threading.Timer(0.05, _thread.interrupt_main).start()
try:
    tabrix.write_json(book, {str(path)!r})
    print("finished")
except KeyboardInterrupt:
    print("stopped", open({str(path)!r}).read(), os.listdir({str(tmp_path)!r}))
"""
    run = subprocess.run([sys.executable, "-c", source], capture_output=True, text=True, timeout=120)
    assert run.stdout.strip() == "stopped old ['out.json']", run.stderr


def test_writing_a_million_cells_to_a_path_takes_little_memory(tmp_path):
    if "libasan" in os.environ.get("LD_PRELOAD", ""):
        pytest.skip("the sanitizer's allocator holds freed memory back")
    # In a child, whose peak resident size is its own to reset.
    source = f"""
import os
import tabrix

def resident(field):
    with open("/proc/self/status") as status:
        return next(int(line.split()[1]) * 1024 for line in status if line.startswith(field))

book = tabrix.Book()
cell = book.add_sheet("Data").cell
for row in range(1, 50_001):
    for col in range(1, 21):
        cell(row, col, f"x{{row * col % 9973}}")
path = os.path.join({str(tmp_path)!r}, "out.json")
with open("/proc/self/clear_refs", "w") as clear:
    clear.write("5")
before = resident("VmRSS:")
tabrix.write_json(book, path)
print(resident("VmHWM:") - before, os.path.getsize(path))
"""
    run = subprocess.run([sys.executable, "-c", source], capture_output=True, text=True, timeout=300)
    assert run.returncode == 0, run.stderr
    growth, size = map(int, run.stdout.split())
    assert growth < size / 3


# The book's text lands where standard output is: between the lines printed
# before and after, in the file it was redirected to.
WRITE_TO_STANDARD_OUTPUT = """
import os, sys
import tabrix
book = tabrix.Book()
book.add_sheet("S").cell(1, 1, "hello")
print("before", flush=True)
tabrix.write_json(book, sys.argv[1])
print("after", flush=True)
"""


@pytest.mark.parametrize("target", ["/dev/stdout", "/proc/self/fd/1", "/dev/fd/1", "link"])
def test_a_path_naming_standard_output_writes_where_it_is(tmp_path, target):
    if target == "link":
        target = str(tmp_path / "link")
        os.symlink("/dev/stdout", target)
    out = tmp_path / "out.txt"
    with open(out, "wb") as redirected:
        done = subprocess.run([sys.executable, "-c", WRITE_TO_STANDARD_OUTPUT, target], stdout=redirected,
                              stderr=subprocess.PIPE, text=True, timeout=60)
    assert done.returncode == 0, done.stderr
    book = tabrix.Book()
    book.add_sheet("S").cell(1, 1, "hello")
    assert out.read_bytes() == b"before\n" + book.to_json().encode() + b"after\n"


def test_a_non_blocking_raw_stream_that_would_block_is_an_error(book):
    sheet = book.add_sheet("Big")
    for row in range(1, 20_001):
        sheet.cell(row, 1, f"{row * 2654435761 % 2**32:08x} in a cell")
    read_end, write_end = os.pipe()
    try:
        os.set_blocking(write_end, False)
        with io.FileIO(write_end, "wb", closefd=False) as raw, pytest.raises(BlockingIOError) as raised:
            tabrix.write_json(book, raw)
        os.set_blocking(read_end, False)
        pending = 0
        with contextlib.suppress(BlockingIOError):
            while chunk := os.read(read_end, 1 << 20):
                pending += len(chunk)
        assert raised.value.characters_written == pending > 0
    finally:
        os.close(read_end)
        os.close(write_end)


@pytest.mark.parametrize("returned, error", [(True, TypeError), ("1", TypeError), (-1, ValueError),
                                              (1 << 40, ValueError)])
def test_a_write_returning_what_no_write_returns_is_refused(report, writer, returned, error):
    write, _ = writer

    class Odd(io.BytesIO):
        def write(self, b):
            super().write(b)
            return returned

    with pytest.raises(error):
        write(report, Odd())


def test_a_name_as_long_as_the_file_system_allows_is_written(tmp_path, report, writer):
    write, expected = writer
    target = tmp_path / ("n" * 255)
    write(report, target)
    assert target.read_bytes() == expected(report)
    assert os.listdir(tmp_path) == [target.name]


def test_a_dangling_link_gets_the_file_it_names(tmp_path, report, writer):
    write, expected = writer
    (tmp_path / "link").symlink_to("real")
    write(report, tmp_path / "link")
    assert (tmp_path / "link").is_symlink()
    assert (tmp_path / "real").read_bytes() == expected(report)


# Daemon threads are in the middle of writes when the process ends.
EXIT_DURING_WRITES = """
import os, sys, threading, time
import tabrix
book = tabrix.Book()
cell = book.add_sheet("S").cell
for row in range(1, 200_001):
    cell(row, 1, f"text {row}")
for n in range(4):
    threading.Thread(target=lambda n=n: [tabrix.write_json(book, os.path.join(sys.argv[1], f"out{n}.json"))
                                         for _ in range(100)], daemon=True).start()
time.sleep(0.5)
"""


def test_a_process_that_exits_during_writes_leaves_no_temporary_file(tmp_path):
    subprocess.run([sys.executable, "-c", EXIT_DURING_WRITES, str(tmp_path)], capture_output=True, timeout=120)
    left = os.listdir(tmp_path)
    assert all(name.startswith("out") and name.endswith(".json") for name in left), left


# A pipe whose reader never reads, or that has no reader at all.
CTRL_C_DURING_PIPE_WRITE = """
import os, sys, threading, _thread
import tabrix
book = tabrix.Book()
cell = book.add_sheet("S").cell
for row in range(1, 100_001):
    cell(row, 1, f"text {row}")
path = os.path.join(sys.argv[1], "pipe")
os.mkfifo(path)
if sys.argv[2] == "stuck reader":
    reader = os.open(path, os.O_RDONLY | os.O_NONBLOCK)
threading.Timer(0.3, _thread.interrupt_main).start()
try:
    tabrix.write_json(book, path)
    print("finished")
except KeyboardInterrupt:
    print("stopped")
"""


@pytest.mark.parametrize("reader", ["stuck reader", "no reader"])
def test_ctrl_c_stops_a_write_to_a_pipe(tmp_path, reader):
    done = subprocess.run([sys.executable, "-c", CTRL_C_DURING_PIPE_WRITE, str(tmp_path), reader],
                          capture_output=True, text=True, timeout=60)
    assert done.stdout.strip() == "stopped", done.stderr
