/*
 * Defines tabrix.readable.ReadableSheet, a read-only Python view over a shared FrozenSheet,
 * together with the module-level cell search functions. The attributes read from the frozen
 * sheet's underlying Sheet; `cells` and `merge_cells` build new Python objects on each access.
 * get_value_cell and get_cells_by_range are written here. The remaining searches come from the
 * descriptions in search.hpp: as methods with ReleaseLock true, so they run over the frozen layout
 * without the interpreter lock, and as module functions over a caller's list of cells. The type
 * has no Python constructor, so its objects are made only by other code wrapping frozen sheets.
 */
#include "bindings/frame/gil.hpp"
#include "bindings/frame/members.hpp"
#include "bindings/structs/cell.hpp"
#include "bindings/structs/classes.hpp"
#include "bindings/structs/search.hpp"
#include "bindings/structs/sheet.hpp"

namespace tabrix::py {
namespace {

// Shorthand that turns a read of a FrozenSheet into an attribute getter of ReadableSheet.
template <auto Read>
constexpr auto sheet_getter = getter<ReadableSheetClass, Read>;

// A new list of ReadableCell objects is made on every access, so changes to the returned list do
// not reach the sheet.
PyObject* cells_of(const Shared<FrozenSheet>& sheet) { return cell_list<ReadableCellClass>(sheet->sheet().cells()); }
PyObject* merge_cells_of(const Shared<FrozenSheet>& sheet) { return merged_ranges(sheet->sheet()); }
std::string summary(const FrozenSheet& sheet) { return sheet_summary<ReadableSheetClass>(sheet.sheet()); }

// No entry has a setter, so every attribute is read-only.
PyGetSetDef readable_sheet_attributes[] = {
    {"name", sheet_getter<[](const FrozenSheet& s) { return s.sheet().name(); }>, nullptr, nullptr, nullptr},
    {"sheet_state", sheet_getter<[](const FrozenSheet& s) { return s.sheet().sheet_state(); }>, nullptr, nullptr,
     nullptr},
    {"max_row", sheet_getter<[](const FrozenSheet& s) { return s.sheet().max_row(); }>, nullptr, nullptr, nullptr},
    {"max_column", sheet_getter<[](const FrozenSheet& s) { return s.sheet().max_column(); }>, nullptr, nullptr,
     nullptr},
    {"cells", property<ReadableSheetClass, cells_of>, nullptr, nullptr, nullptr},
    {"merge_cells", property<ReadableSheetClass, merge_cells_of>, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

constexpr auto get_value_cell_signature = signature("ReadableSheet.get_value_cell", Param{"row"}, Param{"col"});

TABRIX_METHOD(get_value_cell) {
    // value_text_at serves the common call shape directly and gives empty_text where no cell
    // exists; find_value_by_coords passes none here instead. Any other call goes through the full
    // conversion in the lambda.
    return value_text_at<ReadableSheetClass>(self, args, nargsf, kwnames, empty_text, [&] {
        return call_method<ReadableSheetClass, Row, Col>(get_value_cell_signature, self, args, nargsf, kwnames,
                                                         [](const FrozenSheet& sheet, Row row, Col col) {
                                                             return to_python(sheet.sheet().get_value_cell({row, col}));
                                                         });
    });
}

// All four bounds default to None, which is passed on to cells_in_range as an absent bound on that
// side.
constexpr auto get_cells_by_range_signature =
    signature("ReadableSheet.get_cells_by_range", Param{"start_row", "None"}, Param{"end_row", "None"},
              Param{"start_col", "None"}, Param{"end_col", "None"});

// The range query runs with the interpreter lock released.
TABRIX_METHOD(get_cells_by_range) {
    using OptionalRow = std::optional<Row>;
    using OptionalCol = std::optional<Col>;
    return call_method<ReadableSheetClass, OptionalRow, OptionalRow, OptionalCol, OptionalCol>(
        get_cells_by_range_signature, self, args, nargsf, kwnames,
        [](const FrozenSheet& frozen, OptionalRow start_row, OptionalRow end_row, OptionalCol start_col,
           OptionalCol end_col) -> PyObject* {
            const Sheet& sheet = frozen.sheet();
            // The first argument true releases the interpreter lock for the query, and Ctrl-C is
            // watched only when worth_watching(cell_count) holds.
            auto cells = interruptible(true, worth_watching(sheet.cell_count()), [&] {
                return sheet.cells_in_range(start_row, end_row, start_col, end_col);
            });
            // An empty optional means the query was stopped, and null is returned.
            return cells ? cell_list<ReadableCellClass>(std::move(*cells)) : nullptr;
        });
}


}  // namespace

PyTypeObject* create_readable_sheet_type() {
    using namespace search;
    // The vector is static because the type's tp_methods points into its storage, which must
    // outlive the type.
    static std::vector<PyMethodDef> methods = [] {
        std::vector<PyMethodDef> all = {
            fast_method<get_value_cell_signature>(get_value_cell),
            fast_method<get_cells_by_range_signature>(get_cells_by_range),
        };
        // ReleaseLock is true: each search method runs over the frozen sheet's layout without the
        // interpreter lock.
        add_sheet_methods<ReadableSheetClass, ReadableCellClass, true, FindCellByRegex, FindCellByStr,
                          FindCellByCoords, FindCellByLetter, FindCellsByRegex, FindCellsByStr,
                          FindCellsForRowsByRegex, FindCellsForColsByRegex, FindCellsMultiRegex,
                          FindCellsBetweenRegex, FindCellsRangeRows, FindCellsRangeCols, FindValuesByColRows,
                          FindValuesByRowCols, FindValueByCoords>(all);
        // The null entry ends the method table that Python scans.
        all.push_back({nullptr, nullptr, 0, nullptr});
        return all;
    }();
    // The slots and the spec are static so they share the lifetime of the method table.
    static PyType_Slot slots[] = {
        {Py_tp_new, reinterpret_cast<void*>(no_constructor<ReadableSheetClass>)},
        {Py_tp_dealloc, reinterpret_cast<void*>(dealloc<ReadableSheetClass>)},
        {Py_tp_repr, reinterpret_cast<void*>(repr<ReadableSheetClass, summary>)},
        {Py_tp_getset, readable_sheet_attributes},
        {Py_tp_methods, methods.data()},
        {0, nullptr},
    };
    static PyType_Spec type_spec = {"tabrix.readable.ReadableSheet", sizeof(Object<ReadableSheetClass>), 0,
                               Py_TPFLAGS_DEFAULT | Py_TPFLAGS_IMMUTABLETYPE, slots};
    return create_type<ReadableSheetClass>(type_spec);
}

std::vector<PyMethodDef>& readable_search_functions() {
    using namespace search;
    // The same searches are built as module functions that take a `cells` argument last; the list
    // is made once and returned by reference on every call.
    static std::vector<PyMethodDef> functions = [] {
        std::vector<PyMethodDef> all;
        add_module_functions<FindCellByCoords, FindValueByCoords, FindCellByRegex, FindCellByStr, FindCellByLetter,
                             FindCellsByRegex, FindCellsByStr, FindCellsForRowsByRegex, FindCellsForColsByRegex,
                             FindCellsMultiRegex, FindCellsBetweenRegex, FindCellsRangeRows, FindCellsRangeCols,
                             FindValuesByColRows, FindValuesByRowCols>(all);
        return all;
    }();
    return functions;
}

}  // namespace tabrix::py
