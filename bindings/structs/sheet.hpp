#pragma once

#include <string>
#include <vector>

#include "bindings/frame/convert.hpp"
#include "bindings/frame/object.hpp"
#include "bindings/frame/result.hpp"
#include "bindings/structs/cell.hpp"
#include "core/structs/frozen_sheet.hpp"
#include "core/structs/sheet.hpp"

namespace tabrix::py {

struct SheetClass {
    using Payload = Shared<Sheet>;
    static constexpr const char* name = "Sheet";
    static inline PyTypeObject* type = nullptr;
};

struct ReadableSheetClass {
    using Payload = Shared<FrozenSheet>;
    static constexpr const char* name = "ReadableSheet";
    static inline PyTypeObject* type = nullptr;
};

// Results shared by Sheet and ReadableSheet.
template <class CellClass>
PyObject* cell_list(std::vector<Shared<Cell>> cells) {
    return list_of(cells, [](Shared<Cell> cell) { return wrap<CellClass>(std::move(cell)); });
}
PyObject* merged_ranges(const Sheet& sheet);  // a list of 4-tuples

// Sheets as objects of SheetClass: Sheet for books and services,
// ReadableSheet for finders.
template <class SheetClass>
PyObject* sheet_or_none(typename SheetClass::Payload sheet) {
    return sheet ? wrap<SheetClass>(std::move(sheet)) : none();
}
template <class SheetClass>
PyObject* sheet_list(std::vector<typename SheetClass::Payload> sheets) {
    using Payload = typename SheetClass::Payload;
    return list_of(sheets, [](Payload sheet) { return wrap<SheetClass>(std::move(sheet)); });
}
// The sheet a sheet object reads.
inline const Sheet& sheet_of(const Shared<Sheet>& sheet) { return *sheet; }
inline const Sheet& sheet_of(const Shared<FrozenSheet>& sheet) { return sheet->sheet(); }

// A value read by coordinate: get_value_cell(row, col) and
// find_value_by_coords(row, col) of Sheet and ReadableSheet. Its common call,
// two plain ints in range by position with no borrow against `self`, runs no
// Python code, so the sheet is read under the interpreter lock alone (see
// Sheet::peek_cell) and the text goes straight into the new str; missing()
// is the result without a cell. Any other call takes `general`, the full call
// path with its checks and errors.
template <class Class, class Missing, class General>
PyObject* value_text_at(PyObject* self, PyObject* const* args, Py_ssize_t nargsf, PyObject* kwnames,
                        Missing missing, General general) {
    Row row = 0;
    Col col = 0;
    Object<Class>* object = object_of<Class>(self);
    if (kwnames != nullptr || PyVectorcall_NARGS(nargsf) != 2 || !plain_unsigned(args[0], row) ||
        !plain_unsigned(args[1], col) || object->borrows.load(std::memory_order_relaxed) < 0) {
        return general();
    }
    const Cell* cell = sheet_of(object->payload).peek_cell({row, col});
    return cell != nullptr ? cell_read::value(*cell) : missing();
}

// "Sheet (Totals) cells: 12"
template <class Class>
std::string sheet_summary(const Sheet& sheet) {
    return std::string(Class::name) + " (" + sheet.name() + ") cells: " + std::to_string(sheet.cell_count());
}

}  // namespace tabrix::py
