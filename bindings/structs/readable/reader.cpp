#include "bindings/structs/readable/reader.hpp"

#include <array>
#include <cstdint>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "bindings/frame/convert.hpp"
#include "bindings/frame/errors.hpp"
#include "bindings/frame/object.hpp"
#include "bindings/frame/ref.hpp"
#include "bindings/structs/readable/cell_reader.hpp"
#include "bindings/structs/readable/fetch.hpp"
#include "bindings/structs/sheet.hpp"

namespace tabrix::py {
namespace {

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

bool read_text(PyObject* source, PyObject* key, std::string& out) {
    Ref field = fetch(source, key);
    return field && py::from_python(field.get(), out);
}

// A Sheet of this module, read from its record with exactly the result of
// reading its dictionary form (an entry of Book.to_dict()["sheets"]), but
// with no Python object made per cell. Null with no error set when the
// attributes must be read after all.
Shared<Sheet> read_own_sheet(PyObject* source) {
    Borrowed<SheetClass> sheet;
    if (!sheet.acquire(source, Access::shared)) {
        fail_on("the sheet's name");
        return {};
    }
    // Under the interpreter lock no writer runs.
    Shared<Sheet> copy = sheet.payload()->peek_document_copy();
    // Rows of merged ranges past the signed 32-bit range fail to read, and
    // the attributes say how, as the dictionary form would.
    for (const MergedRange& range : copy->merge_cells()) {
        constexpr Row kMax = std::numeric_limits<std::int32_t>::max();
        if (range.start_row > kMax || range.end_row > kMax) return {};
    }
    return copy;
}

}  // namespace

Shared<Sheet> read_sheet(PyObject* source) {
    if (Py_TYPE(source) == SheetClass::type) {
        Shared<Sheet> copy = read_own_sheet(source);
        if (copy || PyErr_Occurred()) return copy;
    }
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
    Ref cells = fetch(source, key->cells.get());
    const CellNames names{key->row.get(), key->column.get(), key->value.get(), key->formula.get(),
                          key->data_type.get()};
    if (!cells || !read_cells(cells.get(), names, *sheet)) {
        fail_on("the sheet's cells");
        return {};
    }
    return sheet;
}

}  // namespace tabrix::py
