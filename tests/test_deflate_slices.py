"""The XLSX writer's compression of pieces larger than zlib's 32-bit counts.

A piece of over 4 GiB is too large for a test, so a small C++ program built
against the core's deflate unit feeds and drains zlib in slices of a few
bytes instead, and inflates what comes out.
"""

import os
import subprocess

from helpers import build_core_program


def test_pieces_compressed_in_slices_inflate_to_their_text(tmp_path):
    program = build_core_program(tmp_path, "deflate_slices.cpp", ["files/xlsx/deflate.cpp"], "-lz")
    env = {name: value for name, value in os.environ.items() if name != "LD_PRELOAD"}
    done = subprocess.run([program], capture_output=True, text=True, env=env, timeout=120)
    assert (done.returncode, done.stdout) == (0, "ok\n"), done.stderr
