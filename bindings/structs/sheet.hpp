#pragma once

#include <string>
#include <vector>

#include "bindings/frame/object.hpp"
#include "bindings/frame/result.hpp"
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
// "Sheet (Totals) cells: 12"
template <class Class>
std::string sheet_summary(const Sheet& sheet) {
    return std::string(Class::name) + " (" + sheet.name() + ") cells: " + std::to_string(sheet.cell_count());
}

}  // namespace tabrix::py
