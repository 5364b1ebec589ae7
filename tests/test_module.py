import importlib
import importlib.metadata
import inspect
import pickle
import sys
import tomllib
import weakref

import pytest

import _tabrix
import tabrix
from _tabrix import Book, Cell, Comment, Service, Sheet
from helpers import ROOT

ALL_NAMES = [
    "__version__",
    "Service",
    "Book",
    "Sheet",
    "Cell",
    "Comment",
    "version",
    "column_number_to_letter",
    "get_letter_coordinate",
    "DEFAULT_ROW_HEIGHT",
    "DEFAULT_COLUMN_WIDTH",
    "readable",
]


def test_all_lists_the_names_in_order():
    assert _tabrix.__all__ == ALL_NAMES
    for name in ALL_NAMES:
        assert hasattr(_tabrix, name)


def test_package_reexports_the_extension():
    assert tabrix.__all__ == [*ALL_NAMES, "InternalFailure", "load_book", *tabrix._files.__all__,
                             "format_value", "Stylesheet", "Style", "SheetLook", *tabrix._reading.__all__,
                             *tabrix._data.__all__]
    assert not hasattr(_tabrix, "load_book") and "_loading" not in dir(_tabrix)
    for name in ALL_NAMES:
        assert getattr(tabrix, name) is getattr(_tabrix, name)


@pytest.mark.parametrize("submodule, one", [("_files", "write_json"), ("_reading", "read_xlsx")])
def test_writers_and_readers_live_in_private_submodules(submodule, one):
    files = sys.modules["tabrix." + submodule]
    writers = files.__all__
    assert one in writers
    assert not hasattr(_tabrix, submodule)
    for name in writers:
        function = getattr(tabrix, name)
        assert function is getattr(files, name)
        assert function.__module__ == "tabrix" and not hasattr(_tabrix, name)
        assert pickle.loads(pickle.dumps(function)) is function


def test_data_functions_live_in_a_private_submodule():
    assert tabrix._data.__all__ == ["put_rows", "put", "put_table", "to_arrow", "ArrowTable"]
    assert not hasattr(_tabrix, "_data") and tabrix.ArrowTable.__module__ == "tabrix"
    for name in tabrix._data.__all__[:-1]:
        function = getattr(tabrix, name)
        assert function is getattr(sys.modules["tabrix._data"], name) and function.__module__ == "tabrix"
        assert pickle.loads(pickle.dumps(function)) is function


def test_version_is_the_projects():
    # The build passes pyproject.toml's version in; nothing else states it.
    version = tomllib.loads((ROOT / "pyproject.toml").read_text())["project"]["version"]
    assert _tabrix.__version__ == _tabrix.version() == tabrix.__version__ == version
    assert importlib.metadata.version("tabrix") == version
    with pytest.raises(TypeError):
        _tabrix.version(1)


def test_module_docstring_is_empty():
    assert _tabrix.__doc__ == ""


def test_constants_are_exact_floats():
    assert type(_tabrix.DEFAULT_ROW_HEIGHT) is float
    assert type(_tabrix.DEFAULT_COLUMN_WIDTH) is float
    assert _tabrix.DEFAULT_ROW_HEIGHT == 20.0
    assert _tabrix.DEFAULT_COLUMN_WIDTH == 22.5


def test_readable_submodule_is_registered():
    sub = _tabrix.readable
    assert sub.__name__ == "readable"
    assert sys.modules["tabrix.readable"] is sub
    import tabrix.readable

    assert tabrix.readable is sub


def test_functions_pickle_by_reference():
    # A task engine sends functions by name: each must be found again where
    # its __module__ says.
    functions = [getattr(_tabrix.readable, name) for name in dir(_tabrix.readable) if name[0].islower()]
    functions += [_tabrix.version, _tabrix.get_letter_coordinate, tabrix.load_book]
    assert len(functions) > 10
    for function in functions:
        assert pickle.loads(pickle.dumps(function)) is function


def test_reimport_returns_the_same_module():
    first = sys.modules.pop("_tabrix")
    try:
        again = importlib.import_module("_tabrix")
        assert again is first
        assert sys.modules["tabrix.readable"] is first.readable
    finally:
        sys.modules["_tabrix"] = first


def test_internal_failure_is_not_exported():
    for mod in (_tabrix, _tabrix.readable):
        assert not hasattr(mod, "InternalFailure")


def test_package_names_the_internal_failure():
    assert tabrix.InternalFailure.__module__ == "tabrix" and tabrix.InternalFailure.__name__ == "InternalFailure"
    assert issubclass(tabrix.InternalFailure, BaseException) and not issubclass(tabrix.InternalFailure, Exception)
    with pytest.raises(tabrix.InternalFailure):
        tabrix.readable.find_cell_by_letter("B", [])


def test_subinterpreter_import_is_refused():
    interpreters = pytest.importorskip("_interpreters")
    try:
        config = interpreters.new_config("legacy")
        iid = interpreters.create(config)
    except Exception as exc:  # private API: skip rather than guess
        pytest.skip(f"cannot create a legacy sub-interpreter: {exc!r}")
    try:
        failure = interpreters.exec(iid, "import _tabrix")
    finally:
        interpreters.destroy(iid)
    assert failure is not None, "the import succeeded in a sub-interpreter"
    assert failure.type.__name__ == "ImportError"


FUNCTION_DOCS = [
    (
        _tabrix.version,
        "()",
        "Returns the version of the underlying brevlin library.\n\nReturns\n-------\n"
        "version : str\n  The version of the underlying brevlin library.\n",
    ),
    (
        _tabrix.column_number_to_letter,
        "(col)",
        "Преобразование номера колонки в букву.",
    ),
    (
        _tabrix.get_letter_coordinate,
        "(row, col)",
        "Преобразование номера колонки в координату.",
    ),
]


@pytest.mark.parametrize("func, signature, doc", FUNCTION_DOCS, ids=lambda v: getattr(v, "__name__", ""))
def test_function_docstrings(func, signature, doc):
    assert func.__text_signature__ == signature
    assert func.__doc__ == doc
    assert str(inspect.signature(func)) == signature


METHOD_SIGNATURES = [
    (Cell.set_value_number, "($self, value)"),
    (Cell.set_value_integer, "($self, value)"),
    (Cell.set_value_bool, "($self, value)"),
    (Cell.set_value_datetime, "($self, value)"),
    (Sheet.set_sheet_state, "($self, state)"),
    (Sheet.add_merge_cells, "($self, start_row, end_row, start_col, end_col)"),
    (Sheet.add_comment, "($self, row, col, text, author)"),
    (Sheet.cell, "($self, row, col, value=None)"),
    (Sheet.get_value_cell, "($self, row, col)"),
    (Sheet.delete_cols, "($self, idx, amount)"),
    (Sheet.delete_rows, "($self, idx, amount)"),
    (Sheet.set_height_row, "($self, row_num, val)"),
    (Sheet.set_hidden_row, "($self, row_num, val)"),
    (Sheet.set_width_column, "($self, col_num, val)"),
    (Sheet.set_hidden_column, "($self, col_num, val)"),
    (
        Sheet.get_cells_by_range,
        "($self, start_row=None, end_row=None, start_col=None, end_col=None)",
    ),
    (Sheet.get_height_by_row, "($self, row_num)"),
    (Sheet.get_hidden_by_row, "($self, row_num)"),
    (Sheet.get_width_by_column, "($self, col_num)"),
    (Sheet.get_hidden_by_column, "($self, col_num)"),
    (Book.add_sheet, '($self, name, sheet_state="visible")'),
    (Book.copy_sheet, "($self, sheet)"),
    (Book.get_sheet_index, "($self, idx)"),
    (Book.get_sheet_name, "($self, name)"),
    (Book.to_json, "($self)"),
    (Book.to_dict, "($self)"),
    (Service.summary_0, "($self, sheets, /, **kwargs)"),
    (Service._fmt_0, "($self, **kwargs)"),
    (Service._add_sheet, '($self, name, sheet_state="visible")'),
    (Service._copy_sheet, "($self, sheet)"),
    (Service._get_sheet_index, "($self, idx)"),
    (Service._get_sheet_name, "($self, name)"),
    (Service.to_json, "($self)"),
    (Service.to_dict, "($self)"),
]


@pytest.mark.parametrize(
    "method, signature", METHOD_SIGNATURES, ids=[m.__qualname__ for m, _ in METHOD_SIGNATURES]
)
def test_method_docstring_is_its_signature_only(method, signature):
    assert method.__text_signature__ == signature
    assert method.__doc__ is None
    # The signature must also be one that inspect can parse.
    inspect.signature(method)


ATTRIBUTES = {
    Cell: [
        "row", "column", "letter", "value", "formula", "style", "data_type", "hidden_value",
        "is_formula", "is_value_bool", "is_value_numeric", "is_value_integer",
        "is_value_datetime", "is_value_empty",
    ],
    Comment: ["author", "text", "coordinate", "row", "column"],
    Sheet: ["name", "sheet_state", "max_row", "max_column", "cells", "merge_cells", "comments"],
    Book: ["sheets"],
    Service: ["_conn_db", "_sheets"],
}


@pytest.mark.parametrize("cls", list(ATTRIBUTES), ids=lambda c: c.__name__)
def test_properties_have_empty_docstrings(cls):
    for name in ATTRIBUTES[cls]:
        descr = cls.__dict__[name]
        assert inspect.isdatadescriptor(descr), name
        assert not descr.__doc__, name


def test_class_signatures():
    assert Book.__text_signature__ == "()"
    assert Service.__text_signature__ == "(conn_db)"
    assert str(inspect.signature(Book)) == "()"
    assert str(inspect.signature(Service)) == "(conn_db)"
    assert not Book.__doc__
    assert not Service.__doc__
    for cls in (Sheet, Cell, Comment):
        assert cls.__doc__ is None
        assert cls.__text_signature__ is None


@pytest.mark.parametrize("cls", [Service, Book, Sheet, Cell, Comment], ids=lambda c: c.__name__)
def test_qualified_type_names(cls):
    assert cls.__module__ == "tabrix"
    assert cls.__name__ == cls.__qualname__
    assert repr(cls) == f"<class 'tabrix.{cls.__name__}'>"


@pytest.mark.parametrize("cls", [Sheet, Cell, Comment], ids=lambda c: c.__name__)
def test_classes_without_constructor(cls):
    for args in [(), (1,), (None, None)]:
        with pytest.raises(TypeError) as info:
            cls(*args)
        assert str(info.value) == f"No constructor defined for {cls.__name__}"


@pytest.mark.parametrize("cls", [Book, Sheet, Cell, Comment], ids=lambda c: c.__name__)
def test_only_service_can_be_subclassed(cls):
    with pytest.raises(TypeError):
        type("Derived", (cls,), {})


def test_service_can_be_subclassed():
    class Report(Service):
        pass

    assert isinstance(Report(None), Service)


@pytest.fixture
def instances():
    book = Book()
    sheet = book.add_sheet("S")
    cell = sheet.cell(1, 1)
    sheet.add_comment(1, 1, "t", "a")
    return [Service(None), book, sheet, cell, sheet.comments[0]]


def test_instances_have_no_dict_and_no_weakrefs(instances):
    for obj in instances:
        assert not hasattr(obj, "__dict__"), type(obj)
        with pytest.raises(AttributeError):
            obj.some_new_attribute = 1
        with pytest.raises(TypeError):
            weakref.ref(obj)


def test_instances_use_identity_equality(instances):
    for obj in instances:
        assert obj == obj
        assert hash(obj) == hash(obj)
    book = instances[1]
    assert book.get_sheet_index(0) != book.get_sheet_index(0)
