"""to_dict: what json.loads makes of the text, made straight from the model,
and json.loads itself whenever it is not the standard one in its default
state."""

from __future__ import annotations

import gc
import json
import json.decoder
import math
import struct
from datetime import datetime
from decimal import Decimal

import pytest
from hypothesis import given, settings

import tabrix
from random_books import apply, book_edits, random_book


def assert_same_objects(made, loaded, path="$"):
    """Equal as json.loads would make them: same types (so 1 is not 1.0 nor
    True), same key order, floats equal to the bit, same GC tracking."""
    assert type(made) is type(loaded), path
    if isinstance(made, (dict, list)):
        assert gc.is_tracked(made) == gc.is_tracked(loaded), path
    if isinstance(made, dict):
        assert list(made) == list(loaded), path
        for key in made:
            assert_same_objects(made[key], loaded[key], f"{path}.{key}")
    elif isinstance(made, list):
        assert len(made) == len(loaded), path
        for i, (a, b) in enumerate(zip(made, loaded)):
            assert_same_objects(a, b, f"{path}[{i}]")
    elif isinstance(made, float):
        assert struct.pack("<d", made) == struct.pack("<d", loaded), path
    else:
        assert made == loaded, path


def assert_dict_form(owner):
    assert_same_objects(owner.to_dict(), json.loads(owner.to_json()))


# ---------------------------------------------------------------------------
# Random books against json.loads.

@settings(max_examples=300, deadline=None)
@given(book_edits)
def test_random_books_match_loads_of_the_text(edits):
    assert_dict_form(random_book(edits))


@settings(max_examples=50, deadline=None)
@given(book_edits)
def test_random_services_match_loads_of_the_text(edits):
    service = tabrix.Service(None)
    apply(service, service._add_sheet, service._copy_sheet, edits)
    assert_dict_form(service)


# ---------------------------------------------------------------------------
# The objects themselves.


@pytest.fixture
def many_rows():
    book = tabrix.Book()
    sheet = book.add_sheet("S")
    # Enough cells for the model to be read in several batches.
    for row in range(1, 9001):
        for column in (1, 2, 3, 300, 301, 4464, 65534, 65535):
            sheet.cell(row, column, "x" if column % 2 else str(row))
    sheet.set_height_row(3, 12.5)
    sheet.add_comment(1, 1, "note", "ann")
    return book


def test_large_book_matches_loads_of_the_text(many_rows):
    assert_dict_form(many_rows)


def test_cell_dictionaries_share_row_and_key_objects_and_stay_untracked(many_rows):
    cells = many_rows.to_dict()["sheets"][0]["cells"]
    first, *others = cells
    for cell in others:
        assert all(a is b for a, b in zip(first, cell))  # the keys
    by_row = {}
    for cell in cells:
        assert by_row.setdefault(cell["row"], cell["row"]) is cell["row"]
    assert len(by_row) == 9000
    assert not any(gc.is_tracked(cell) for cell in cells)
    assert cells[0]["data_type"] is cells[2]["data_type"]


def test_objects_are_all_new_per_call(many_rows):
    a, b = many_rows.to_dict(), many_rows.to_dict()
    assert a == b and a is not b
    assert a["sheets"][0]["cells"] is not b["sheets"][0]["cells"]
    a["sheets"][0]["cells"].clear()
    assert len(many_rows.to_dict()["sheets"][0]["cells"]) == 72000


@pytest.mark.parametrize("setup, value", [
    (lambda c: c.set_value_number(2.0), 2.0),
    (lambda c: c.set_value_number(-0.0), -0.0),
    (lambda c: c.set_value_number(math.nan), None),
    (lambda c: c.set_value_integer(2), 2),
    (lambda c: c.set_value_bool(True), True),
    (lambda c: c.set_value_datetime(datetime(2024, 1, 31, 13, 45, 0, 250000)), "2024-01-31T13:45:00.250"),
    (lambda c: setattr(c, "value", "2024-01-31 13:45:00"), "2024-01-31T13:45:00"),
    (lambda c: setattr(c, "value", "naïve 😀"), "naïve 😀"),
    (lambda c: None, None),
])
def test_value_objects(setup, value):
    book = tabrix.Book()
    setup(book.add_sheet("S").cell(1, 1))
    got = book.to_dict()["sheets"][0]["cells"][0]["value"]
    assert type(got) is type(value) and repr(got) == repr(value)


# ---------------------------------------------------------------------------
# The json.loads contract: looked up on every call, called when it is not the
# standard one in its default state.


@pytest.fixture
def small_book():
    book = tabrix.Book()
    sheet = book.add_sheet("S")
    sheet.cell(1, 1).set_value_number(0.1)
    sheet.cell(1, 2, "7")
    return book


@pytest.fixture(params=["book", "service"])
def owner(request):
    if request.param == "book":
        owner = tabrix.Book()
        sheet = owner.add_sheet("S")
    else:
        owner = tabrix.Service(None)
        sheet = owner._add_sheet("S")
    sheet.cell(1, 1).set_value_number(0.1)  # a Decimal would read it otherwise
    sheet.cell(1, 2, "7")
    return owner


def test_a_wrapped_loads_is_called_with_the_text(owner, monkeypatch):
    calls = []
    standard = json.loads

    def recording(*args, **kwargs):
        calls.append((args, kwargs))
        return standard(*args, **kwargs)

    monkeypatch.setattr(json, "loads", recording)
    assert owner.to_dict() == standard(owner.to_json())
    assert calls == [((owner.to_json(),), {})]
    monkeypatch.undo()
    assert owner.to_dict() == standard(owner.to_json())
    assert len(calls) == 1


def test_errors_of_loads_come_through(owner, monkeypatch):
    def failing(text):
        raise ZeroDivisionError("from loads")

    monkeypatch.setattr(json, "loads", failing)
    with pytest.raises(ZeroDivisionError, match="from loads"):
        owner.to_dict()
    monkeypatch.setattr(json, "loads", lambda text: ["anything", len(text)])
    assert owner.to_dict() == ["anything", len(owner.to_json())]


def decimal_decoder(monkeypatch):
    monkeypatch.setattr(json, "_default_decoder", json.JSONDecoder(parse_float=Decimal))


def patched_decode(monkeypatch):
    decode = json.decoder.JSONDecoder.decode
    monkeypatch.setattr(json.decoder.JSONDecoder, "decode", lambda self, s: {"decoded": decode(self, s)})


def instance_scanner(monkeypatch):
    scan_once = json._default_decoder.scan_once
    monkeypatch.setattr(json._default_decoder, "scan_once", lambda s, i: (("scanned", scan_once(s, i)[0]), len(s)))


def keyword_default(monkeypatch):
    monkeypatch.setitem(json.loads.__kwdefaults__, "parse_float", Decimal)


def loads_code(monkeypatch):
    monkeypatch.setattr(json.loads, "__code__", (lambda s, **kw: ("code", len(s))).__code__)


@pytest.mark.parametrize("change", [decimal_decoder, patched_decode, instance_scanner, keyword_default, loads_code])
def test_a_loads_out_of_its_default_state_is_honoured(owner, monkeypatch, change):
    text, plain = owner.to_json(), owner.to_dict()
    change(monkeypatch)
    expected = json.loads(text)
    assert expected != plain
    assert owner.to_dict() == expected
    monkeypatch.undo()
    assert_same_objects(owner.to_dict(), json.loads(text))


def test_json_is_imported_on_every_call(small_book, monkeypatch):
    import builtins

    imported = []
    real_import = builtins.__import__

    def recording_import(name, *args, **kwargs):
        imported.append(name)
        return real_import(name, *args, **kwargs)

    monkeypatch.setattr(builtins, "__import__", recording_import)
    small_book.to_dict()
    small_book.to_dict()
    assert imported.count("json") == 2


def test_a_failed_import_comes_through(small_book, monkeypatch):
    import builtins

    real_import = builtins.__import__

    def refusing(name, *args, **kwargs):
        if name == "json":
            raise ImportError("no json today")
        return real_import(name, *args, **kwargs)

    monkeypatch.setattr(builtins, "__import__", refusing)
    with pytest.raises(ImportError, match="no json today"):
        small_book.to_dict()
