import datetime

import numpy
import pytest

import tabrix
from tabrix import Book, Service, column_number_to_letter, get_letter_coordinate

OUR_RANGE_MESSAGE = "out of range integral type conversion attempted"


@pytest.fixture
def cell(sheet):
    return sheet.cell(1, 1, "5")


@pytest.fixture
def objs(book, sheet, cell):
    return {"book": book, "sheet": sheet, "cell": cell, "service": Service(None)}


BINDING_ERRORS = [
    # missing
    (lambda o: column_number_to_letter(),
     "column_number_to_letter() missing 1 required positional argument: 'col'"),
    (lambda o: get_letter_coordinate(),
     "get_letter_coordinate() missing 2 required positional arguments: 'row' and 'col'"),
    (lambda o: get_letter_coordinate(col=1),
     "get_letter_coordinate() missing 1 required positional argument: 'row'"),
    (lambda o: o["sheet"].add_comment(1),
     "Sheet.add_comment() missing 3 required positional arguments: 'col', 'text', and 'author'"),
    (lambda o: o["sheet"].add_merge_cells(),
     "Sheet.add_merge_cells() missing 4 required positional arguments: "
     "'start_row', 'end_row', 'start_col', and 'end_col'"),
    (lambda o: o["cell"].set_value_bool(),
     "Cell.set_value_bool() missing 1 required positional argument: 'value'"),
    (lambda o: Service(),
     "Service.__new__() missing 1 required positional argument: 'conn_db'"),
    (lambda o: o["service"].summary_0(sheets=[]),
     "Service.summary_0() missing 1 required positional argument: 'sheets'"),
    (lambda o: o["service"].summary_0(),
     "Service.summary_0() missing 1 required positional argument: 'sheets'"),
    # too many, no optional parameters
    (lambda o: column_number_to_letter(1, 2),
     "column_number_to_letter() takes 1 positional arguments but 2 were given"),
    (lambda o: get_letter_coordinate(1, 2, 3),
     "get_letter_coordinate() takes 2 positional arguments but 3 were given"),
    (lambda o: o["cell"].set_value_number(1, 2),
     "Cell.set_value_number() takes 1 positional arguments but 2 were given"),
    (lambda o: Book(1),
     "Book.__new__() takes 0 positional arguments but 1 was given"),
    (lambda o: o["service"]._fmt_0(1),
     "Service._fmt_0() takes 0 positional arguments but 1 was given"),
    (lambda o: Service(1, 2),
     "Service.__new__() takes 1 positional arguments but 2 were given"),
    # members without parameters refuse arguments the interpreter's way
    (lambda o: o["book"].to_json(1),
     "Book.to_json() takes no arguments (1 given)"),
    (lambda o: o["book"].to_dict(x=1),
     "Book.to_dict() takes no keyword arguments"),
    (lambda o: o["service"].to_json(1, 2),
     "Service.to_json() takes no arguments (2 given)"),
    (lambda o: o["service"].to_dict(x=1),
     "Service.to_dict() takes no keyword arguments"),
    # too many, some optional
    (lambda o: o["sheet"].cell(1, 2, "3", 4),
     "Sheet.cell() takes from 2 to 3 positional arguments but 4 were given"),
    (lambda o: o["book"].add_sheet("a", "b", "c"),
     "Book.add_sheet() takes from 1 to 2 positional arguments but 3 were given"),
    (lambda o: o["service"]._add_sheet("a", "b", "c"),
     "Service._add_sheet() takes from 1 to 2 positional arguments but 3 were given"),
    (lambda o: o["sheet"].get_cells_by_range(1, 2, 3, 4, 5),
     "Sheet.get_cells_by_range() takes from 0 to 4 positional arguments but 5 were given"),
    # unexpected keyword
    (lambda o: column_number_to_letter(column=1),
     "column_number_to_letter() got an unexpected keyword argument 'column'"),
    (lambda o: o["sheet"].cell(1, 2, val="x"),
     "Sheet.cell() got an unexpected keyword argument 'val'"),
    (lambda o: Book(name="x"),
     "Book.__new__() got an unexpected keyword argument 'name'"),
    (lambda o: Service(conn=1),
     "Service.__new__() got an unexpected keyword argument 'conn'"),
    # multiple values
    (lambda o: column_number_to_letter(1, col=2),
     "column_number_to_letter() got multiple values for argument 'col'"),
    (lambda o: o["sheet"].cell(1, 2, row=3),
     "Sheet.cell() got multiple values for argument 'row'"),
    (lambda o: o["book"].add_sheet("a", "visible", sheet_state="hidden"),
     "Book.add_sheet() got multiple values for argument 'sheet_state'"),
    (lambda o: Service(1, conn_db=2),
     "Service.__new__() got multiple values for argument 'conn_db'"),
    # binding comes before conversion: the bad value is never looked at
    (lambda o: get_letter_coordinate("x"),
     "get_letter_coordinate() missing 1 required positional argument: 'col'"),
]


@pytest.mark.parametrize("call, message", BINDING_ERRORS, ids=[m for _, m in BINDING_ERRORS])
def test_binding_errors(objs, call, message):
    with pytest.raises(TypeError) as info:
        call(objs)
    assert str(info.value) == message


def test_keywords_bind_like_positions(sheet):
    assert column_number_to_letter(col=28) == column_number_to_letter(28) == "AB"
    assert get_letter_coordinate(row=3, col=2) == get_letter_coordinate(col=2, row=3) == "B3"
    c = sheet.cell(col=2, row=3, value="x")
    assert (c.row, c.column, c.value) == (3, 2, "x")
    c.set_value_integer(value=9)
    assert c.value == "9"


def test_conversion_error_keeps_the_cause():
    origin = KeyError("k")

    class BadIndex:
        def __index__(self):
            raise TypeError("bad index") from origin

    with pytest.raises(TypeError) as info:
        column_number_to_letter(BadIndex())
    assert str(info.value) == "argument 'col': bad index"
    assert info.value.__cause__ is origin


def test_non_type_errors_from_index_pass_unchanged():
    class Broken:
        def __index__(self):
            raise ValueError("nope")

    with pytest.raises(ValueError, match="^nope$"):
        column_number_to_letter(Broken())


def test_arguments_are_converted_in_order():
    with pytest.raises(OverflowError):
        get_letter_coordinate(-1, "x")
    with pytest.raises(TypeError, match="^argument 'row': "):
        get_letter_coordinate("x", -1)


class Index:
    def __init__(self, value):
        self.value = value

    def __index__(self):
        return self.value


@pytest.mark.parametrize(
    "col, expected",
    [(0, ""), (65535, "CRXO"), (True, "A"), (False, ""), (numpy.int64(28), "AB"),
     (numpy.uint16(65535), "CRXO"), (Index(27), "AA")],
    ids=repr,
)
def test_u16_accepts(col, expected):
    assert column_number_to_letter(col) == expected


@pytest.mark.parametrize("col", [65536, -1, 2**63 - 1, Index(65536)], ids=repr)
def test_u16_out_of_range(col):
    with pytest.raises(OverflowError) as info:
        column_number_to_letter(col)
    assert str(info.value) == OUR_RANGE_MESSAGE


@pytest.mark.parametrize("col", [2**70, -(2**70)], ids=repr)
def test_u16_beyond_machine_integers_is_the_interpreters_error(col):
    with pytest.raises(OverflowError) as info:
        column_number_to_letter(col)
    assert str(info.value) != OUR_RANGE_MESSAGE
    assert not str(info.value).startswith("argument")


@pytest.mark.parametrize(
    "value, message",
    [("A", "argument 'col': 'str' object cannot be interpreted as an integer"),
     (1.0, "argument 'col': 'float' object cannot be interpreted as an integer"),
     (None, "argument 'col': 'NoneType' object cannot be interpreted as an integer")],
    ids=repr,
)
def test_integer_conversion_type_errors(value, message):
    with pytest.raises(TypeError) as info:
        column_number_to_letter(value)
    assert str(info.value) == message


def test_u32_bounds():
    assert get_letter_coordinate(4294967295, 1) == "A4294967295"
    assert get_letter_coordinate(Index(7), 0) == "7"
    with pytest.raises(OverflowError) as info:
        get_letter_coordinate(4294967296, 1)
    assert str(info.value) == OUR_RANGE_MESSAGE
    with pytest.raises(OverflowError) as info:
        get_letter_coordinate(2**63 - 1, 1)
    assert str(info.value) == OUR_RANGE_MESSAGE
    # Negative and beyond 64 bits: the interpreter's own wording.
    for row in (-1, 2**64, 2**70):
        with pytest.raises(OverflowError) as info:
            get_letter_coordinate(row, 1)
        assert str(info.value) != OUR_RANGE_MESSAGE
        assert not str(info.value).startswith("argument")


def test_u16_range_error_on_second_argument():
    with pytest.raises(OverflowError) as info:
        get_letter_coordinate(1, 70000)
    assert str(info.value) == OUR_RANGE_MESSAGE


def test_i32_bounds(cell, book):
    for value in (-(2**31), 2**31 - 1, True, numpy.int32(-5), Index(12)):
        cell.set_value_integer(value)
        assert cell.value == str(int(value))
    for value in (2**31, -(2**31) - 1, 2**70):
        with pytest.raises(OverflowError):
            cell.set_value_integer(value)
    assert cell.value == "12"
    with pytest.raises(OverflowError):
        book.get_sheet_index(2**40)
    with pytest.raises(OverflowError):
        book.get_sheet_index(-(2**40))


class FloatLike:
    def __float__(self):
        return 2.5


@pytest.mark.parametrize(
    "value, text",
    [(7, "7"), (True, "1"), (1.5, "1.5"), (numpy.float32(0.5), "0.5"), (FloatLike(), "2.5")],
    ids=repr,
)
def test_float_accepts(cell, value, text):
    cell.set_value_number(value)
    assert cell.value == text
    assert cell.is_value_numeric


@pytest.mark.parametrize(
    "value, message",
    [("1.5", "argument 'value': must be real number, not str"),
     (None, "argument 'value': must be real number, not NoneType")],
    ids=repr,
)
def test_float_refuses(cell, value, message):
    with pytest.raises(TypeError) as info:
        cell.set_value_number(value)
    assert str(info.value) == message
    assert cell.value == "5"


def test_float_parameter_of_sheet(sheet):
    sheet.set_height_row(1, 30)
    assert sheet.get_height_by_row(1) == 30.0
    assert type(sheet.get_height_by_row(1)) is float
    with pytest.raises(TypeError, match=r"^argument 'val': must be real number, not str$"):
        sheet.set_width_column(1, "3")


def _fake_numpy_bool(name, truth=None):
    attrs = {"__module__": "numpy"}
    if truth is not None:
        attrs["__bool__"] = lambda self: truth
    return type(name, (), attrs)()


@pytest.mark.parametrize(
    "value, expected",
    [(True, "true"), (False, "false"), (numpy.bool_(True), "true"), (numpy.False_, "false"),
     (_fake_numpy_bool("bool_", False), "false"), (_fake_numpy_bool("bool", True), "true")],
    ids=repr,
)
def test_bool_accepts(cell, value, expected):
    cell.set_value_bool(value)
    assert cell.value == expected
    assert cell.data_type == "b"


@pytest.mark.parametrize(
    "value, type_name",
    [(1, "int"), (0, "int"), (None, "NoneType"), ("true", "str"), (1.0, "float"),
     (type("bool_", (), {})(), "bool_")],
    ids=repr,
)
def test_bool_refuses(cell, value, type_name):
    with pytest.raises(TypeError) as info:
        cell.set_value_bool(value)
    assert str(info.value) == f"argument 'value': '{type_name}' object cannot be converted to 'bool'"
    assert cell.value == "5"


def test_numpy_bool_without_truth_value(cell):
    with pytest.raises(TypeError) as info:
        cell.set_value_bool(_fake_numpy_bool("bool_"))
    assert str(info.value) == (
        "argument 'value': object of type 'bool_' does not define a '__bool__' conversion"
    )
    assert cell.value == "5"


def test_bool_parameter_of_sheet(sheet):
    with pytest.raises(TypeError) as info:
        sheet.set_hidden_row(1, 1)
    assert str(info.value) == "argument 'val': 'int' object cannot be converted to 'bool'"
    assert sheet.get_hidden_by_row(1) is False


def test_text_conversion(sheet, cell):
    class Text(str):
        pass

    cell.value = Text("42")
    assert cell.value == "42" and cell.is_value_integer
    with pytest.raises(TypeError) as info:
        cell.value = b"42"
    assert str(info.value) == "argument 'value': 'bytes' object cannot be converted to 'str'"
    with pytest.raises(TypeError) as info:
        sheet.cell(1, 1, 5)
    assert str(info.value) == "argument 'value': 'int' object cannot be converted to 'str'"
    odd = type("Odd", (), {"__qualname__": "Odd\udcff"})
    with pytest.raises(TypeError) as info:
        sheet.cell(1, 1, odd())
    assert str(info.value) == "argument 'value': 'Odd\udcff' object cannot be converted to 'str'"
    assert cell.value == "42"


@pytest.mark.parametrize(
    "call",
    [lambda s, c: setattr(c, "value", "\ud800"),
     lambda s, c: s.cell(2, 2, "a\udfffb"),
     lambda s, c: s.set_sheet_state("\ud800")],
    ids=["value", "cell", "state"],
)
def test_lone_surrogate_is_unicode_encode_error(sheet, cell, call):
    with pytest.raises(UnicodeEncodeError):
        call(sheet, cell)
    assert cell.value == "5"
    assert sheet.get_value_cell(2, 2) == ""
    assert sheet.sheet_state == "visible"


class Zone(datetime.tzinfo):
    """A time zone that knows no offset: still a time zone."""

    def utcoffset(self, dt):
        return None


@pytest.mark.parametrize(
    "value, message",
    [(datetime.datetime(2024, 1, 31, tzinfo=datetime.timezone.utc),
      "argument 'value': expected a datetime without tzinfo"),
     (datetime.datetime(2024, 1, 31, tzinfo=Zone()),
      "argument 'value': expected a datetime without tzinfo"),
     (datetime.date(2024, 1, 31), "argument 'value': 'date' object cannot be converted to 'datetime'"),
     ("2024-01-31 00:00:00", "argument 'value': 'str' object cannot be converted to 'datetime'"),
     (None, "argument 'value': 'NoneType' object cannot be converted to 'datetime'")],
    ids=repr,
)
def test_datetime_refuses(cell, value, message):
    with pytest.raises(TypeError) as info:
        cell.set_value_datetime(value)
    assert str(info.value) == message
    assert cell.value == "5"
    assert cell.data_type == "n"


def test_datetime_subclass_accepted(cell):
    class Stamp(datetime.datetime):
        pass

    cell.set_value_datetime(Stamp(2024, 1, 31, 13, 45))
    assert cell.value == "2024-01-31 13:45:00"


def test_list_object_argument():
    service = Service(None)

    class Sheets(list):
        pass

    for good in ([], Sheets([1])):
        with pytest.raises(NotImplementedError):
            service.summary_0(good)
    for bad, name in [((), "tuple"), ("ab", "str"), (None, "NoneType"), ({}, "dict")]:
        with pytest.raises(TypeError) as info:
            service.summary_0(bad)
        assert str(info.value) == f"argument 'sheets': '{name}' object cannot be converted to 'list'"


@pytest.mark.parametrize("value, name", [(1, "int"), (None, "NoneType"), ({}, "dict")], ids=repr)
def test_class_instance_argument(book, value, name):
    with pytest.raises(TypeError) as info:
        book.copy_sheet(value)
    assert str(info.value) == f"argument 'sheet': '{name}' object cannot be converted to 'Sheet'"
    assert book.sheets == []


def test_book_is_not_a_sheet(book):
    with pytest.raises(TypeError) as info:
        book.copy_sheet(Book())
    assert str(info.value).startswith("argument 'sheet': ")
    assert str(info.value).endswith("Book' object cannot be converted to 'Sheet'")
    with pytest.raises(TypeError):
        book.copy_sheet(sheet=numpy.bool_(True))
    assert book.sheets == []


def _first_comment(sheet):
    sheet.add_comment(1, 1, "t", "a")
    return sheet.comments[0]


DELETABLE = [
    ("cell", "value"), ("cell", "formula"), ("cell", "style"), ("cell", "hidden_value"),
    ("comment", "author"), ("comment", "text"), ("sheet", "name"),
]


@pytest.mark.parametrize("kind, attr", DELETABLE, ids=[f"{k}.{a}" for k, a in DELETABLE])
def test_deleting_an_attribute_with_setter(sheet, cell, kind, attr):
    obj = {"cell": cell, "sheet": sheet, "comment": _first_comment(sheet)}[kind]
    before = getattr(obj, attr)
    with pytest.raises(AttributeError) as info:
        delattr(obj, attr)
    assert str(info.value) == "can't delete attribute"
    assert getattr(obj, attr) == before


READ_ONLY = [
    ("cell", "row", 2), ("cell", "column", 2), ("cell", "letter", "B2"), ("cell", "data_type", "s"),
    ("cell", "is_formula", True), ("cell", "is_value_empty", True),
    ("comment", "coordinate", (2, 2)), ("comment", "row", 2), ("comment", "column", 2),
    ("sheet", "sheet_state", "hidden"), ("sheet", "max_row", 9), ("sheet", "max_column", 9),
    ("sheet", "cells", []), ("sheet", "merge_cells", []), ("sheet", "comments", []),
    ("book", "sheets", []), ("service", "_conn_db", 1), ("service", "_sheets", []),
]


@pytest.mark.parametrize("kind, attr, value", READ_ONLY, ids=[f"{k}.{a}" for k, a, _ in READ_ONLY])
def test_assigning_a_read_only_attribute(book, sheet, cell, kind, attr, value):
    obj = {"cell": cell, "sheet": sheet, "comment": _first_comment(sheet), "book": book,
           "service": tabrix.Service(None)}[kind]
    def seen():
        current = getattr(obj, attr)
        return len(current) if isinstance(current, list) else current

    before = seen()
    with pytest.raises(AttributeError):
        setattr(obj, attr, value)
    assert seen() == before


def test_setter_errors_name_their_parameter(sheet):
    comment = _first_comment(sheet)
    with pytest.raises(TypeError) as info:
        comment.author = 5
    assert str(info.value) == "argument 'val': 'int' object cannot be converted to 'str'"
    with pytest.raises(TypeError) as info:
        sheet.name = 5
    assert str(info.value) == "argument 'name': 'int' object cannot be converted to 'str'"
    assert (comment.author, sheet.name) == ("a", "Sheet1")
