import gc
import weakref

import pytest

from tabrix import Book, Service, Sheet


class Connection:
    """Stands in for a database connection: the service never touches it."""


def test_conn_db_identity():
    conn = Connection()
    assert Service(conn)._conn_db is conn
    assert Service(None)._conn_db is None
    assert Service(conn_db=1)._conn_db == 1


@pytest.mark.parametrize(
    "args, kwargs",
    [((), {}), ((1, 2), {}), ((), {"conn": 1}), ((1,), {"conn_db": 1})],
    ids=["none", "two", "other-keyword", "twice"],
)
def test_constructor_argument_errors(args, kwargs):
    with pytest.raises(TypeError, match=r"^Service\.__new__\(\) "):
        Service(*args, **kwargs)


def test_new_service():
    service = Service(None)
    assert service._sheets == []
    assert repr(service) == "Service, sheets: 0"
    assert str(service) == repr(service)
    assert service._get_sheet_index(0) is None


def test_hooks_raise_not_implemented():
    service = Service(None)
    for call in (lambda: service.summary_0([]), lambda: service.summary_0([], a=1, b=None),
                 lambda: service.summary_0([1, "x"])):
        with pytest.raises(NotImplementedError) as info:
            call()
        assert str(info.value) == "Method 'summary_0' is not implemented"
    for call in (lambda: service._fmt_0(), lambda: service._fmt_0(x=1, sheets=[])):
        with pytest.raises(NotImplementedError) as info:
            call()
        assert str(info.value) == "Method 'fmt_0' is not implemented"


def test_hook_argument_errors_come_first():
    service = Service(None)
    with pytest.raises(TypeError) as info:
        service.summary_0(())
    assert str(info.value) == "argument 'sheets': 'tuple' object cannot be converted to 'list'"
    with pytest.raises(TypeError) as info:
        service.summary_0(sheets=[])
    assert str(info.value) == "Service.summary_0() missing 1 required positional argument: 'sheets'"
    with pytest.raises(TypeError) as info:
        service._fmt_0(1)
    assert str(info.value) == "Service._fmt_0() takes 0 positional arguments but 1 was given"


def test_book_members():
    service = Service(None)
    a = service._add_sheet("A")
    b = service._add_sheet(name="B", sheet_state="hidden")
    assert type(a) is Sheet
    assert [(s.name, s.sheet_state) for s in service._sheets] == [("A", "visible"), ("B", "hidden")]
    a.cell(1, 1, "x")
    assert service._get_sheet_name("A").get_value_cell(1, 1) == "x"
    assert service._get_sheet_name("a") is None
    assert service._get_sheet_index(1).name == "B"
    assert service._get_sheet_index(2) is None
    assert service._get_sheet_index(-1) is None
    copy = service._copy_sheet(a)
    assert copy.name == "Sheet 3"
    copy.cell(1, 1).value = "shared"
    assert a.get_value_cell(1, 1) == "shared"
    assert repr(service) == "Service, sheets: 3"
    assert b.sheet_state == "hidden"


def test_book_member_argument_errors():
    service = Service(None)
    with pytest.raises(OverflowError):
        service._get_sheet_index(2**40)
    with pytest.raises(TypeError) as info:
        service._add_sheet("A", None)
    assert str(info.value) == "argument 'sheet_state': 'NoneType' object cannot be converted to 'str'"
    with pytest.raises(TypeError) as info:
        service._copy_sheet({})
    assert str(info.value) == "argument 'sheet': 'dict' object cannot be converted to 'Sheet'"
    assert service._sheets == []


def test_copy_sheet_from_a_book():
    book = Book()
    source = book.add_sheet("Elsewhere")
    service = Service(None)
    service._add_sheet("Mine")
    assert service._copy_sheet(source).name == "Sheet 2"
    assert len(book.sheets) == 1


def test_services_never_share_a_book():
    first, second = Service(None), Service(None)
    first._add_sheet("A")
    assert second._sheets == []
    assert second._get_sheet_name("A") is None


class MonthlyReport(Service):
    def summary_0(self, sheets, /, **kwargs):
        return ("summary", len(sheets), kwargs)

    def _fmt_0(self, **kwargs):
        return ("fmt", kwargs)


def test_subclass_overrides_hooks_and_repr():
    report = MonthlyReport(Connection())
    assert report.summary_0([1, 2], month=3) == ("summary", 2, {"month": 3})
    assert report._fmt_0(style="x") == ("fmt", {"style": "x"})
    report._add_sheet("Jan")
    report._add_sheet("Feb")
    assert repr(report) == "MonthlyReport, sheets: 2"


class Outer:
    class Inner(Service):
        pass


def test_repr_uses_the_qualified_name():
    assert repr(Outer.Inner(None)) == "Outer.Inner, sheets: 0"


def test_subclass_with_own_init():
    class Report(Service):
        def __init__(self, conn_db):
            self.title = "monthly"

    report = Report(conn_db=Connection())
    assert report.title == "monthly"
    assert isinstance(report._conn_db, Connection)


def test_subclass_with_more_arguments_needs_its_own_constructor():
    class Plain(Service):
        def __init__(self, conn_db, title):
            self.title = title

    with pytest.raises(TypeError):
        Plain(None, "x")

    class Titled(Service):
        def __new__(cls, conn_db, title):
            return super().__new__(cls, conn_db)

        def __init__(self, conn_db, title):
            self.title = title

    conn = Connection()
    report = Titled(conn, "March")
    assert (report.title, report._conn_db) == ("March", conn)
    assert type(report) is Titled
    report._add_sheet("S")
    assert repr(report) == f"{Titled.__qualname__}, sheets: 1"


def test_subclass_instances_get_dict_and_weakrefs():
    report = MonthlyReport(None)
    report.extra = 1
    assert report.__dict__ == {"extra": 1}
    ref = weakref.ref(report)
    assert ref() is report


def test_direct_instances_have_no_dict():
    service = Service(None)
    with pytest.raises(AttributeError):
        service.extra = 1


def test_cycle_through_the_connection_is_collected():
    class Conn:
        pass

    conn = Conn()
    report = MonthlyReport(conn)
    conn.owner = report  # connection -> service -> connection
    service_ref, conn_ref = weakref.ref(report), weakref.ref(conn)
    del report, conn
    gc.collect()
    assert service_ref() is None
    assert conn_ref() is None


def test_sheets_outlive_their_service():
    service = Service(None)
    sheet = service._add_sheet("Kept")
    sheet.cell(1, 1, "v")
    del service
    gc.collect()
    assert (sheet.name, sheet.get_value_cell(1, 1)) == ("Kept", "v")


def test_conn_db_is_released_with_the_service():
    conn = Connection()
    ref = weakref.ref(conn)
    service = Service(conn)
    del conn
    assert ref() is not None
    del service
    gc.collect()
    assert ref() is None
