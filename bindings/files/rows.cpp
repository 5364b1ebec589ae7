// Typed rows: Python values put into a sheet by their Python type, with no
// inference from texts.
#include <limits>
#include <string>

#include "bindings/files/data.hpp"
#include "bindings/frame/call.hpp"
#include "bindings/frame/errors.hpp"
#include "bindings/frame/text.hpp"
#include "bindings/structs/sheet.hpp"
#include "core/structs/bulk_cells.hpp"
#include "core/structs/typed_values.hpp"

namespace tabrix::py {
namespace {

enum class Typed { value, none, failed };

// decimal.Decimal, imported on first use and kept: the module refuses a
// second interpreter, so one is enough.
PyObject* decimal_type() {
    static PyObject* type = [] {
        Ref module = Ref::steal(PyImport_ImportModule("decimal"));
        return module ? PyObject_GetAttrString(module.get(), "Decimal") : nullptr;
    }();
    return type;
}

// The text of an object (its str(), or for an int its decimal digits).
Typed text_of(Ref text, CellValue& out) {
    std::string_view view;
    if (!text || !from_python(text.get(), view)) return Typed::failed;
    out = CellValue::text(view);
    return Typed::value;
}

// An int past 64 bits: a number when a float holds it exactly, else its digits.
Typed big_integer(PyObject* object, CellValue& out) {
    const double value = PyLong_AsDouble(object);
    if (value == -1.0 && PyErr_Occurred()) {
        if (!PyErr_ExceptionMatches(PyExc_OverflowError)) return Typed::failed;
        PyErr_Clear();
        return text_of(Ref::steal(PyNumber_ToBase(object, 10)), out);
    }
    Ref back = Ref::steal(PyLong_FromDouble(value));
    const int exact = back ? PyObject_RichCompareBool(back.get(), object, Py_EQ) : -1;
    if (exact < 0) return Typed::failed;
    if (!exact) return text_of(Ref::steal(PyNumber_ToBase(object, 10)), out);
    out = CellValue::number(value);
    return Typed::value;
}

// A Decimal: a number when a float holds it exactly, else its text.
Typed decimal(PyObject* object, CellValue& out) {
    Ref as_float = Ref::steal(PyNumber_Float(object));
    if (!as_float) {
        if (!PyErr_ExceptionMatches(PyExc_ValueError)) return Typed::failed;  // a signalling NaN
        PyErr_Clear();
        return text_of(Ref::steal(PyObject_Str(object)), out);
    }
    Ref back = Ref::steal(PyObject_CallOneArg(decimal_type(), as_float.get()));
    const int exact = back ? PyObject_RichCompareBool(back.get(), object, Py_EQ) : -1;
    if (exact < 0) return Typed::failed;
    if (!exact) return text_of(Ref::steal(PyObject_Str(object)), out);
    out = CellValue::number(PyFloat_AS_DOUBLE(as_float.get()));
    return Typed::value;
}

// The value of a Python object, by its type (see put_rows in the stubs).
Typed typed_value(PyObject* object, CellValue& out) {
    // The exact types of most values first, read with no call.
    if (Py_TYPE(object) == &PyUnicode_Type && PyUnicode_IS_COMPACT_ASCII(object)) {
        out = CellValue::text({static_cast<const char*>(PyUnicode_DATA(object)),
                               static_cast<std::size_t>(PyUnicode_GET_LENGTH(object))});
        return Typed::value;
    }
    if (long compact = 0; compact_int(object, compact)) {
        out = whole_number_value(std::int64_t{compact});
        return Typed::value;
    }
    if (PyUnicode_Check(object)) {
        std::string_view text;
        if (!from_python(object, text)) return Typed::failed;
        out = CellValue::text(text);
        return Typed::value;
    }
    if (PyFloat_Check(object)) {
        out = CellValue::number(PyFloat_AsDouble(object));
        return Typed::value;
    }
    if (object == Py_True || object == Py_False) {
        out = CellValue::boolean(object == Py_True);
        return Typed::value;
    }
    if (object == Py_None) return Typed::none;
    if (PyLong_Check(object)) {
        int overflow = 0;
        const long long value = PyLong_AsLongLongAndOverflow(object, &overflow);
        if (overflow != 0) return big_integer(object, out);
        if (value == -1 && PyErr_Occurred()) return Typed::failed;
        out = whole_number_value(std::int64_t{value});
        return Typed::value;
    }
    DateTime when;
    switch (read_calendar_value(object, when)) {
        case CalendarRead::done: out = CellValue::datetime(when); return Typed::value;
        case CalendarRead::failed: return Typed::failed;
        case CalendarRead::not_calendar: break;
    }
    PyObject* decimal_class = decimal_type();
    if (decimal_class == nullptr) return Typed::failed;
    const int is_decimal = PyObject_IsInstance(object, decimal_class);
    if (is_decimal < 0) return Typed::failed;
    if (is_decimal) return decimal(object, out);
    PyErr_Format(PyExc_TypeError, "a value of type '%s' cannot be put in a cell", Py_TYPE(object)->tp_name);
    return Typed::failed;
}

// Says where a pending TypeError or ValueError arose: "row 3, column 2: ...",
// of the same kind, caused by the first.
void place_error(Coordinate at) {
    if (!PyErr_ExceptionMatches(PyExc_TypeError) && !PyErr_ExceptionMatches(PyExc_ValueError)) return;
    PyObject* kind = PyErr_ExceptionMatches(PyExc_TypeError) ? PyExc_TypeError : PyExc_ValueError;
    Ref raised = Ref::steal(PyErr_GetRaisedException());
    Ref placed = Ref::steal(PyUnicode_FromFormat("row %u, column %u: %S", static_cast<unsigned>(at.row),
                                                 static_cast<unsigned>(at.column), raised.get()));
    if (!placed) return;
    PyErr_SetObject(kind, placed.get());
    Ref replaced = Ref::steal(PyErr_GetRaisedException());
    PyException_SetCause(replaced.get(), raised.release());
    PyErr_SetRaisedException(replaced.release());
}

// Adds the cell of one value at `at`; false with the error set.
bool add_value(PyObject* object, Coordinate at, const std::optional<std::string>& style, BulkCells& cells) {
    CellValue value;
    switch (typed_value(object, value)) {
        case Typed::none: return true;
        case Typed::failed: place_error(at); return false;
        case Typed::value: break;
    }
    cells.add(at, std::move(value), style ? std::optional<std::string_view>(*style) : std::nullopt);
    return true;
}

// Whether typing the value runs no code of the caller's: it is of an exact
// built-in type.
bool runs_no_code(PyObject* object) {
    const PyTypeObject* type = Py_TYPE(object);
    return type == &PyUnicode_Type || type == &PyLong_Type || type == &PyFloat_Type || type == &PyBool_Type ||
           object == Py_None;
}

bool add_row(PyObject* items, Coordinate start, const ColumnStyles& styles, BulkCells& cells) {
    if (PyUnicode_Check(items) || PyBytes_Check(items) || !PySequence_Check(items)) {
        PyErr_Format(PyExc_TypeError, "row %u: a row is a sequence of values, not a '%s'",
                     static_cast<unsigned>(start.row), Py_TYPE(items)->tp_name);
        return false;
    }
    // An exact list is read in place, its size read again at each item:
    // converting a value of another type than the built-in ones may run code
    // that changes the list. Any other sequence is read from a snapshot.
    Ref snapshot;
    if (!PyList_CheckExact(items)) {
        snapshot = Ref::steal(PyTuple_CheckExact(items) ? Py_NewRef(items) : PySequence_Tuple(items));
        if (!snapshot) return false;
    }
    PyObject* const row = snapshot ? snapshot.get() : items;
    for (Py_ssize_t i = 0; i < (snapshot ? PyTuple_GET_SIZE(row) : PyList_GET_SIZE(row)); ++i) {
        const std::uint64_t column = start.column + static_cast<std::uint64_t>(i);
        if (column > std::numeric_limits<Col>::max()) {
            PyErr_Format(PyExc_ValueError, "row %u: the values run past column %u", static_cast<unsigned>(start.row),
                         static_cast<unsigned>(std::numeric_limits<Col>::max()));
            return false;
        }
        PyObject* item = snapshot ? PyTuple_GET_ITEM(row, i) : PyList_GET_ITEM(row, i);
        const Coordinate at{start.row, static_cast<Col>(column)};
        const std::optional<std::string>& style = styles.of(static_cast<std::size_t>(i));
        if (runs_no_code(item)) {
            if (!add_value(item, at, style, cells)) return false;
            continue;
        }
        const Ref held = Ref::borrow(item);  // while reading it runs code that may drop it from the list
        if (!add_value(held.get(), at, style, cells)) return false;
    }
    return true;
}

PyObject* apply(Sheet& sheet, BulkCells& cells) {
    return guarded(
        [&] {
            sheet.put_values(cells.take());
            return Py_NewRef(Py_None);
        },
        static_cast<PyObject*>(nullptr));
}

}  // namespace

PyObject* put_rows(PyObject*, PyObject* const* args, Py_ssize_t nargsf, PyObject* kwnames) {
    Arguments call(put_rows_signature);
    Borrowed<SheetClass> sheet;
    PyObject* rows = nullptr;
    Row first_row = 1;
    Col first_column = 1;
    ColumnStyles styles;
    if (!call.bind(args, nargsf, kwnames) || !call.convert(sheet, rows, first_row, first_column, styles)) {
        return nullptr;
    }
    Ref iterator = Ref::steal(PyObject_GetIter(rows));
    if (!iterator) return nullptr;
    BulkCells cells;
    std::uint64_t row = first_row;
    while (Ref items = Ref::steal(PyIter_Next(iterator.get()))) {
        if (row > std::numeric_limits<Row>::max()) {
            PyErr_Format(PyExc_ValueError, "the rows run past row %u", std::numeric_limits<Row>::max());
            return nullptr;
        }
        if (!add_row(items.get(), {static_cast<Row>(row), first_column}, styles, cells)) return nullptr;
        ++row;
    }
    if (PyErr_Occurred()) return nullptr;
    return apply(*sheet.payload(), cells);
}

PyObject* put(PyObject*, PyObject* const* args, Py_ssize_t nargsf, PyObject* kwnames) {
    Arguments call(put_signature);
    Borrowed<SheetClass> sheet;
    Row row = 0;
    Col column = 0;
    PyObject* value = nullptr;
    std::optional<std::string> style;
    if (!call.bind(args, nargsf, kwnames) || !call.convert(sheet, row, column, value, style)) return nullptr;
    BulkCells cells;
    if (!add_value(value, {row, column}, style, cells)) return nullptr;
    return apply(*sheet.payload(), cells);
}

}  // namespace tabrix::py
