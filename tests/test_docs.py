"""The documentation: the site builds cleanly, every public name has a
docstring in the type stubs, and the examples of the guide and of the
docstrings do what they say."""

import ast
import doctest
import json
import os
import re
import subprocess
import sys
import types
from pathlib import Path

import pytest

import tabrix
import tabrix.readable

ROOT = Path(__file__).parents[1]
DOCS = ROOT / "docs"
PACKAGE = ROOT / "python" / "tabrix"
STUBS = {tabrix: PACKAGE / "__init__.pyi", tabrix.readable: PACKAGE / "readable.pyi"}

def test_site_builds_without_warnings(tmp_path):
    # mkdocs reads the stubs as text and never imports the extension, so it
    # runs without the sanitizer runtime.
    env = {k: v for k, v in os.environ.items() if k not in ("LD_PRELOAD", "ASAN_OPTIONS")}
    run = subprocess.run([sys.executable, "-m", "mkdocs", "build", "--strict", "--site-dir", str(tmp_path)],
                         cwd=ROOT, env=env, capture_output=True, text=True)
    assert run.returncode == 0, run.stdout + run.stderr
    assert (tmp_path / "reference" / "readable" / "index.html").exists()


# ---------------------------------------------------------------- docstrings

def is_docstring(node):
    return isinstance(node, ast.Expr) and isinstance(node.value, ast.Constant) and isinstance(node.value.value, str)


def stub_of(module_name):
    return ast.parse((PACKAGE / f"{module_name}.pyi").read_text())


def documented_names(body):
    """The names a stub body gives a docstring: functions and classes with
    one, variables followed by a string (a property's setter counts through
    its getter), and names taken from the package's own stubs, documented
    there (a submodule by its module docstring)."""
    names = {}
    for node, following in zip(body, [*body[1:], None]):
        if isinstance(node, (ast.FunctionDef, ast.ClassDef)):
            names[node.name] = names.get(node.name) or bool(ast.get_docstring(node))
        elif isinstance(node, ast.AnnAssign) and isinstance(node.target, ast.Name):
            names[node.target.id] = following is not None and is_docstring(following)
        elif isinstance(node, ast.ImportFrom) and node.level == 1:
            for alias in node.names:
                if node.module is None:
                    if (PACKAGE / f"{alias.name}.pyi").exists():
                        names[alias.asname or alias.name] = bool(ast.get_docstring(stub_of(alias.name)))
                else:
                    names[alias.asname or alias.name] = documented_names(stub_of(node.module).body).get(alias.name)
    return names


def public_names(module):
    names = set(module.__all__)
    for name, value in vars(module).items():
        if name.startswith("_"):
            continue
        if isinstance(value, types.ModuleType) and sys.modules.get(f"tabrix.{name}") is not value:
            continue  # a module the package imports for its own use
        names.add(name)
    return names


def undocumented(module):
    tree = ast.parse(STUBS[module].read_text())
    documented = documented_names(tree.body)
    classes = {node.name: node for node in tree.body if isinstance(node, ast.ClassDef)}
    missing = []
    for name in sorted(public_names(module)):
        value = getattr(module, name)
        if not documented.get(name):
            missing.append(name)
        if isinstance(value, type) and name in classes:
            members = documented_names(classes[name].body)
            # Members of the class itself, the underscore ones of Service
            # included; the interpreter's own dunders are not ours to document.
            missing += [f"{name}.{member}" for member in vars(value)
                        if not member.startswith("__") and not members.get(member)]
    return missing


@pytest.mark.parametrize("module", STUBS, ids=lambda module: module.__name__)
def test_every_public_name_has_a_docstring_in_the_stubs(module):
    assert undocumented(module) == []


@pytest.mark.parametrize("module", STUBS, ids=lambda module: module.__name__)
def test_docstring_examples_hold(module):
    tree = ast.parse(STUBS[module].read_text())
    parser, runner = doctest.DocTestParser(), doctest.DocTestRunner(optionflags=doctest.ELLIPSIS)
    for node in ast.walk(tree):
        if isinstance(node, (ast.FunctionDef, ast.ClassDef)) and ">>>" in (ast.get_docstring(node) or ""):
            runner.run(parser.get_doctest(ast.get_docstring(node), {}, node.name, str(STUBS[module]), 0))
    assert runner.summarize(verbose=False).failed == 0


# ---------------------------------------------------------- guide examples

# A fence with a marker on the line before it is shown but not run, for
# examples that need what a test run does not have (a cluster, say):
#     <!-- not run: the reason -->
BLOCK = re.compile(r"(?P<marker><!-- not run: [^>]*-->\n)?```python\n(?P<code>.*?)```", re.S)
# A top-level `print(...)  # text` line states what it prints.
STATED = re.compile(r"^print\((?P<args>.*)\)\s+# (?P<text>.*)$")
# The README's quick start is a page like the guide's.
PAGES = [ROOT / "README.md", *sorted(path for path in DOCS.rglob("*.md") if "```python" in path.read_text())]


def checked(code):
    return "\n".join(STATED.sub(lambda m: f"_stated({m['text']!r}, {m['args']})", line) for line in code.split("\n"))


# Runs the blocks of a page in order in one namespace, each with its output
# kept aside, and checks every output a page states.
RUNNER = """
import contextlib, io, json, sys

def _stated(text, *args):
    out = io.StringIO()
    print(*args, file=out)
    assert out.getvalue().rstrip("\\n") == text, f"{out.getvalue()!r} is not {text!r}"

namespace = {"__name__": "__guide__", "_stated": _stated}
for name, code in json.load(sys.stdin):
    with contextlib.redirect_stdout(io.StringIO()):
        exec(compile(code, name, "exec"), namespace)
"""


@pytest.mark.parametrize("page", PAGES, ids=lambda path: str(path.relative_to(ROOT)))
def test_guide_examples_run(page, tmp_path):
    """Each page runs in an interpreter of its own (some fork), in an empty
    directory."""
    blocks = [(f"{page.name}, block {number}", checked(m["code"]))
              for number, m in enumerate(BLOCK.finditer(page.read_text()), start=1) if not m["marker"]]
    run = subprocess.run([sys.executable, "-c", RUNNER], input=json.dumps(blocks), cwd=tmp_path,
                         capture_output=True, text=True, timeout=300)
    assert run.returncode == 0, run.stderr
