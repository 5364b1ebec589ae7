#include "bindings/structs/readable/reader.hpp"

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "bindings/frame/convert.hpp"
#include "bindings/frame/errors.hpp"
#include "bindings/frame/ref.hpp"
#include "core/numbers.hpp"

namespace tabrix::py {
namespace {

// A field of a sheet or cell object: an item of a dict (or of a subclass),
// an attribute of anything else.
Ref fetch(PyObject* object, PyObject* key) {
    if (PyDict_CheckExact(object)) {
        PyObject* found = nullptr;
        if (PyDict_GetItemRef(object, key, &found) == 0) PyErr_SetObject(PyExc_KeyError, key);
        return Ref::steal(found);
    }
    if (PyDict_Check(object)) return Ref::steal(PyObject_GetItem(object, key));
    return Ref::steal(PyObject_GetAttr(object, key));
}

// True, with the error cleared, when the pending error says that a field is
// not there at all.
bool missing_field() {
    if (!PyErr_ExceptionMatches(PyExc_KeyError) && !PyErr_ExceptionMatches(PyExc_AttributeError)) return false;
    PyErr_Clear();
    return true;
}

// Field names, interned once: the reader looks them up for every cell.
struct Keys {
    Ref name, sheet_state, merge_cells, cells, row, column, value, formula, data_type;
};

const Keys* keys() {
    static Keys* interned = nullptr;
    if (interned == nullptr) {
        auto* made = new Keys{};
        Ref* slots[] = {&made->name, &made->sheet_state, &made->merge_cells, &made->cells, &made->row,
                        &made->column, &made->value, &made->formula, &made->data_type};
        const char* names[] = {"name", "sheet_state", "merge_cells", "cells", "row",
                               "column", "value", "formula", "data_type"};
        for (std::size_t i = 0; i < std::size(slots); ++i) {
            *slots[i] = Ref::steal(PyUnicode_InternFromString(names[i]));
            if (!*slots[i]) {
                delete made;
                return nullptr;
            }
        }
        interned = made;
    }
    return interned;
}

// True when the pending error asks the program to stop (Ctrl-C,
// sys.exit()): the caller must see it as it is, whatever raised it.
bool interrupt_pending() {
    return PyErr_ExceptionMatches(PyExc_KeyboardInterrupt) || PyErr_ExceptionMatches(PyExc_SystemExit);
}

// "<type>: <text>" of an exception, as a traceback shows it; one whose str()
// fails is still described.
Ref describe(PyObject* error) {
    Ref type_name = Ref::steal(PyType_GetQualName(Py_TYPE(error)));
    if (!type_name) return {};
    Ref text = Ref::steal(PyObject_Str(error));
    if (!text) {
        if (interrupt_pending()) return {};
        PyErr_Clear();
        return Ref::steal(PyUnicode_FromFormat("%U: <exception str() failed>", type_name.get()));
    }
    return Ref::steal(PyUnicode_FromFormat("%U: %U", type_name.get(), text.get()));
}

// Replaces the pending error by an internal failure that names the field
// and describes the error; the error becomes its cause. An interrupt is
// no failure to read and passes through.
void fail_on(const char* what) {
    if (interrupt_pending()) return;
    Ref error = Ref::steal(PyErr_GetRaisedException());
    Ref description = describe(error.get());
    if (!description) return;
    Ref message = Ref::steal(PyUnicode_FromFormat("cannot read %s: %U", what, description.get()));
    if (!message) return;
    const std::optional<std::string> text = message_text(message.get());
    if (!text) return;
    raise_internal_failure(*text);
    Ref failure = Ref::steal(PyErr_GetRaisedException());
    if (!failure) return;
    PyException_SetCause(failure.get(), error.release());
    PyErr_SetRaisedException(failure.release());
}

// A cell field as the reader sees it.
struct Field {
    enum class Kind { none, boolean, integer, real, text } kind = Kind::none;
    bool boolean = false;
    long long integer = 0;
    double real = 0;
    std::string text;
};

bool read_field(PyObject* object, Field& out) {
    if (object == Py_None) {
        out.kind = Field::Kind::none;
    } else if (object == Py_True || object == Py_False) {
        out.kind = Field::Kind::boolean;
        out.boolean = object == Py_True;
    } else if (PyLong_Check(object)) {
        out.kind = Field::Kind::integer;
        out.integer = PyLong_AsLongLong(object);
        if (out.integer == -1 && PyErr_Occurred()) return false;
    } else if (PyFloat_Check(object)) {
        out.kind = Field::Kind::real;
        out.real = PyFloat_AsDouble(object);
    } else {
        out.kind = Field::Kind::text;
        Ref text = Ref::borrow(object);
        if (!PyUnicode_Check(object)) text = Ref::steal(PyObject_Str(object));
        if (!text || !from_python(text.get(), out.text)) return false;
    }
    return true;
}

// A row or column number: the low bits of an integer, a float truncated and
// clamped, a decimal text, and 0 for anything else.
template <class Number>
Number position(const Field& field) {
    constexpr auto kMax = std::numeric_limits<Number>::max();
    switch (field.kind) {
        case Field::Kind::integer: return static_cast<Number>(field.integer);
        case Field::Kind::boolean: return field.boolean ? 1 : 0;
        case Field::Kind::real:
            if (std::isnan(field.real) || field.real <= 0) return 0;
            return field.real >= kMax ? kMax : static_cast<Number>(field.real);
        case Field::Kind::text: {
            std::string_view digits = field.text;
            if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
            if (digits.empty()) return 0;
            std::uint64_t value = 0;
            for (char c : digits) {
                if (c < '0' || c > '9') return 0;
                value = value * 10 + static_cast<unsigned>(c - '0');
                if (value > kMax) return 0;
            }
            return static_cast<Number>(value);
        }
        case Field::Kind::none: return 0;
    }
    return 0;
}

// The text of a value, formula or data type field; none for None.
std::optional<std::string> text_of(const Field& field) {
    switch (field.kind) {
        case Field::Kind::none: return std::nullopt;
        case Field::Kind::boolean: return std::string(field.boolean ? "true" : "false");
        case Field::Kind::integer: return std::to_string(field.integer);
        case Field::Kind::real: {
            std::string text;
            append_float_text(text, field.real);
            return text;
        }
        case Field::Kind::text: return field.text;
    }
    return std::nullopt;
}

// One merged range: a sequence of exactly four signed 32-bit integers.
struct MergedRangeSource {
    std::array<std::int32_t, 4> numbers{};
};

bool from_python(PyObject* object, MergedRangeSource& out) {
    if (!check_list_source(object)) return false;
    Ref items = Ref::steal(PySequence_Tuple(object));
    if (!items) return false;
    const Py_ssize_t size = PyTuple_GET_SIZE(items.get());
    if (size != 4) {
        PyErr_Format(PyExc_ValueError, "expected a sequence of length 4 (got %zd)", size);
        return false;
    }
    for (std::size_t i = 0; i < 4; ++i) {
        if (!py::from_python(PyTuple_GET_ITEM(items.get(), static_cast<Py_ssize_t>(i)), out.numbers[i])) return false;
    }
    return true;
}

bool read_merge_cells(PyObject* source, const Keys& key, Sheet& sheet) {
    Ref ranges = fetch(source, key.merge_cells.get());
    if (!ranges) return false;
    if (ranges.get() == Py_None) return true;
    std::vector<MergedRangeSource> read;
    if (!py::from_python(ranges.get(), read)) return false;
    for (const auto& [numbers] : read) {
        sheet.add_merge_cells({static_cast<Row>(numbers[0]), static_cast<Row>(numbers[1]),
                               static_cast<Col>(numbers[2]), static_cast<Col>(numbers[3])});
    }
    return true;
}

bool read_cell(PyObject* item, const Keys& key, Sheet& sheet) {
    Field row, column, value, formula, data_type;
    const std::pair<PyObject*, Field*> fields[] = {{key.row.get(), &row},
                                                   {key.column.get(), &column},
                                                   {key.value.get(), &value},
                                                   {key.formula.get(), &formula},
                                                   {key.data_type.get(), &data_type}};
    for (const auto& [name, field] : fields) {
        Ref object = fetch(item, name);
        // The document leaves "formula" out of cells that have none: a cell
        // without it reads as one without a formula, so that a book's own
        // dictionary form can be read back.
        if (!object && field == &formula && missing_field()) continue;
        if (!object || !read_field(object.get(), *field)) return false;
    }
    const std::optional<std::string> formula_text = text_of(formula);
    sheet.put_cell({position<Row>(row), position<Col>(column)}, text_of(value), formula_text,
                   text_of(data_type).value_or(std::string()));
    return true;
}

bool read_cells(PyObject* source, const Keys& key, Sheet& sheet) {
    Ref cells = fetch(source, key.cells.get());
    ListObject list;
    if (!cells || !py::from_python(cells.get(), list)) return false;
    // A snapshot: reading an item may run code that changes the list.
    Ref items = Ref::steal(PySequence_Tuple(list.object));
    if (!items) return false;
    for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(items.get()); ++i) {
        if (!read_cell(PyTuple_GET_ITEM(items.get(), i), key, sheet)) return false;
    }
    return true;
}

bool read_text(PyObject* source, PyObject* key, std::string& out) {
    Ref field = fetch(source, key);
    return field && py::from_python(field.get(), out);
}

}  // namespace

Shared<Sheet> read_sheet(PyObject* source) {
    const Keys* key = keys();
    if (key == nullptr) return {};
    std::string name, state;
    if (!read_text(source, key->name.get(), name)) {
        fail_on("the sheet's name");
        return {};
    }
    if (!read_text(source, key->sheet_state.get(), state)) {
        fail_on("the sheet's state");
        return {};
    }
    auto sheet = Shared<Sheet>::make(std::move(name), std::move(state));
    if (!read_merge_cells(source, *key, *sheet)) {
        fail_on("the sheet's merged ranges");
        return {};
    }
    if (!read_cells(source, *key, *sheet)) {
        fail_on("the sheet's cells");
        return {};
    }
    return sheet;
}

}  // namespace tabrix::py
