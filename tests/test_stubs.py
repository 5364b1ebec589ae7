import subprocess
import sys
from pathlib import Path

import pytest

TYPED = Path(__file__).parent / "typed"


@pytest.mark.parametrize(
    "command",
    [
        pytest.param(["-m", "mypy.stubtest", "tabrix"], id="stubs-match-runtime"),
        pytest.param(["-m", "mypy", "--strict", "--no-incremental", str(TYPED / "report.py")], id="strict-user"),
    ],
)
def test_type_stubs(command):
    run = subprocess.run([sys.executable, *command], capture_output=True, text=True)
    assert run.returncode == 0, run.stdout + run.stderr
