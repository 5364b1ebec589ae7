/*
 * Builds the Python Sheet type, which has no Python constructor and wraps a Sheet held by a shared
 * handle. Attributes are read through getter or property helpers, and name is the only one that
 * can be set. Each method pairs a compile-time signature with a lambda that call_method runs on
 * the bound Sheet; the mutators return None. create_sheet_type assembles the method table once and
 * appends the search methods from add_sheet_methods. merged_ranges sits outside the anonymous
 * namespace so that code in other files can call it.
 */
#include "bindings/structs/sheet.hpp"

#include "bindings/frame/members.hpp"
#include "bindings/structs/cell.hpp"
#include "bindings/structs/classes.hpp"
#include "bindings/structs/search.hpp"

namespace tabrix::py {
namespace {

using OptionalText = std::optional<std::string_view>;

// ---- attributes ----

template <auto Read>
constexpr auto sheet_getter = getter<SheetClass, Read>;

// Property helpers receive the shared handle, unlike sheet_getter lambdas, which get the Sheet
// itself. The cells are turned into a Python list of CellClass objects.
PyObject* cells_of(const Shared<Sheet>& sheet) { return cell_list<CellClass>(sheet->cells()); }

PyObject* merge_cells_of(const Shared<Sheet>& sheet) { return merged_ranges(*sheet); }

PyObject* comments_of(const Shared<Sheet>& sheet) {
    auto comments = sheet->comments();
    // Each comment handle is moved into its own CommentClass wrapper.
    return list_of(comments, [](Shared<Comment> comment) { return wrap<CommentClass>(std::move(comment)); });
}

// Only name has a setter. Its last field is the getset closure, here parameter_name("name"), which
// CPython hands to the setter along with the value.
PyGetSetDef sheet_attributes[] = {
    {"name", sheet_getter<[](const Sheet& s) { return s.name(); }>,
     setter<SheetClass, std::string_view, [](Sheet& s, std::string_view name) { s.set_name(name); }>, nullptr,
     parameter_name("name")},
    {"sheet_state", sheet_getter<[](const Sheet& s) { return s.sheet_state(); }>, nullptr, nullptr, nullptr},
    {"max_row", sheet_getter<[](const Sheet& s) { return s.max_row(); }>, nullptr, nullptr, nullptr},
    {"max_column", sheet_getter<[](const Sheet& s) { return s.max_column(); }>, nullptr, nullptr, nullptr},
    {"cells", property<SheetClass, cells_of>, nullptr, nullptr, nullptr},
    {"merge_cells", property<SheetClass, merge_cells_of>, nullptr, nullptr, nullptr},
    {"comments", property<SheetClass, comments_of>, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// ---- methods ----

constexpr auto set_sheet_state_signature = signature("Sheet.set_sheet_state", Param{"state"});

// Any string is passed straight through to the sheet, and no check on it happens in this binding.
TABRIX_METHOD(set_sheet_state) {
    return call_method<SheetClass, std::string_view>(set_sheet_state_signature, self, args, nargsf, kwnames,
                                                     [](Sheet& sheet, std::string_view state) {
                                                         sheet.set_sheet_state(state);
                                                         return none();
                                                     });
}

// All four bounds are required here, unlike in get_cells_by_range.
constexpr auto add_merge_cells_signature =
    signature("Sheet.add_merge_cells", Param{"start_row"}, Param{"end_row"}, Param{"start_col"}, Param{"end_col"});

TABRIX_METHOD(add_merge_cells) {
    // This method and add_comment ask call_method for exclusive access explicitly, while the other
    // methods use its default.
    return call_method<SheetClass, Row, Row, Col, Col>(
        add_merge_cells_signature, self, args, nargsf, kwnames,
        [](Sheet& sheet, Row start_row, Row end_row, Col start_col, Col end_col) {
            // The argument order is start_row, end_row, start_col, end_col, the same order
            // merged_ranges writes its tuples in. So add_merge_cells(1, 3, 2, 4) reads back as (1,
            // 3, 2, 4) if the sheet keeps the range as given.
            sheet.add_merge_cells({start_row, end_row, start_col, end_col});
            return none();
        },
        Access::exclusive);
}

constexpr auto add_comment_signature =
    signature("Sheet.add_comment", Param{"row"}, Param{"col"}, Param{"text"}, Param{"author"});

TABRIX_METHOD(add_comment) {
    return call_method<SheetClass, Row, Col, std::string_view, std::string_view>(
        add_comment_signature, self, args, nargsf, kwnames,
        [](Sheet& sheet, Row row, Col col, std::string_view text, std::string_view author) {
            // Row and column form one position, and text comes before author, matching the
            // signature.
            sheet.add_comment({row, col}, text, author);
            return none();
        },
        Access::exclusive);
}

// value defaults to None in the signature and is bound as an OptionalText.
constexpr auto cell_signature = signature("Sheet.cell", Param{"row"}, Param{"col"}, Param{"value", "None"});

TABRIX_METHOD(cell) {
    return call_method<SheetClass, Row, Col, OptionalText>(
        cell_signature, self, args, nargsf, kwnames, [](Sheet& sheet, Row row, Col col, const OptionalText& value) {
            // wrap_made gets the cell through a factory lambda, so the call on the sheet happens
            // inside it.
            return wrap_made<CellClass>([&] { return sheet.cell({row, col}, value); });
        });
}

constexpr auto get_value_cell_signature = signature("Sheet.get_value_cell", Param{"row"}, Param{"col"});

TABRIX_METHOD(get_value_cell) {
    // value_text_at gets the raw call and empty_text, plus a fallback lambda that does the normal
    // bound call and converts the cell's value with to_python.
    return value_text_at<SheetClass>(self, args, nargsf, kwnames, empty_text, [&] {
        return call_method<SheetClass, Row, Col>(
            get_value_cell_signature, self, args, nargsf, kwnames,
            [](Sheet& sheet, Row row, Col col) { return to_python(sheet.get_value_cell({row, col})); });
    });
}

constexpr auto delete_cols_signature = signature("Sheet.delete_cols", Param{"idx"}, Param{"amount"});

TABRIX_METHOD(delete_cols) {
    // idx and amount are both Col, so the amount is converted by the same rules as a column
    // number.
    return call_method<SheetClass, Col, Col>(delete_cols_signature, self, args, nargsf, kwnames,
                                             [](Sheet& sheet, Col idx, Col amount) {
                                                 sheet.delete_cols(idx, amount);
                                                 return none();
                                             });
}

constexpr auto delete_rows_signature = signature("Sheet.delete_rows", Param{"idx"}, Param{"amount"});

TABRIX_METHOD(delete_rows) {
    // As in delete_cols, amount shares the index type, here Row.
    return call_method<SheetClass, Row, Row>(delete_rows_signature, self, args, nargsf, kwnames,
                                             [](Sheet& sheet, Row idx, Row amount) {
                                                 sheet.delete_rows(idx, amount);
                                                 return none();
                                             });
}

constexpr auto set_height_row_signature = signature("Sheet.set_height_row", Param{"row_num"}, Param{"val"});

TABRIX_METHOD(set_height_row) {
    // The height can be any Python float, and this binding does no range check on it.
    return call_method<SheetClass, Row, double>(set_height_row_signature, self, args, nargsf, kwnames,
                                                [](Sheet& sheet, Row row, double height) {
                                                    sheet.set_height_row(row, height);
                                                    return none();
                                                });
}

constexpr auto set_hidden_row_signature = signature("Sheet.set_hidden_row", Param{"row_num"}, Param{"val"});

TABRIX_METHOD(set_hidden_row) {
    // val is converted to bool by the binder's rules before it reaches the sheet.
    return call_method<SheetClass, Row, bool>(set_hidden_row_signature, self, args, nargsf, kwnames,
                                              [](Sheet& sheet, Row row, bool hidden) {
                                                  sheet.set_hidden_row(row, hidden);
                                                  return none();
                                              });
}

constexpr auto set_width_column_signature = signature("Sheet.set_width_column", Param{"col_num"}, Param{"val"});

TABRIX_METHOD(set_width_column) {
    return call_method<SheetClass, Col, double>(set_width_column_signature, self, args, nargsf, kwnames,
                                                [](Sheet& sheet, Col column, double width) {
                                                    sheet.set_width_column(column, width);
                                                    return none();
                                                });
}

constexpr auto set_hidden_column_signature = signature("Sheet.set_hidden_column", Param{"col_num"}, Param{"val"});

TABRIX_METHOD(set_hidden_column) {
    return call_method<SheetClass, Col, bool>(set_hidden_column_signature, self, args, nargsf, kwnames,
                                              [](Sheet& sheet, Col column, bool hidden) {
                                                  sheet.set_hidden_column(column, hidden);
                                                  return none();
                                              });
}

constexpr auto get_cells_by_range_signature =
    signature("Sheet.get_cells_by_range", Param{"start_row", "None"}, Param{"end_row", "None"},
              Param{"start_col", "None"}, Param{"end_col", "None"});

TABRIX_METHOD(get_cells_by_range) {
    using OptionalRow = std::optional<Row>;
    using OptionalCol = std::optional<Col>;
    // Each bound may be None, which is passed on as an empty optional, so cells_in_range decides
    // what an open bound covers. Calling get_cells_by_range() with no arguments passes four empty
    // bounds.
    return call_method<SheetClass, OptionalRow, OptionalRow, OptionalCol, OptionalCol>(
        get_cells_by_range_signature, self, args, nargsf, kwnames,
        [](Sheet& sheet, OptionalRow start_row, OptionalRow end_row, OptionalCol start_col, OptionalCol end_col) {
            return cell_list<CellClass>(sheet.cells_in_range(start_row, end_row, start_col, end_col));
        });
}

constexpr auto get_height_by_row_signature = signature("Sheet.get_height_by_row", Param{"row_num"});

TABRIX_METHOD(get_height_by_row) {
    // This and the three getters below return the sheet's value converted with to_python.
    return call_method<SheetClass, Row>(get_height_by_row_signature, self, args, nargsf, kwnames,
                                        [](Sheet& sheet, Row row) { return to_python(sheet.get_height_by_row(row)); });
}

constexpr auto get_hidden_by_row_signature = signature("Sheet.get_hidden_by_row", Param{"row_num"});

TABRIX_METHOD(get_hidden_by_row) {
    return call_method<SheetClass, Row>(get_hidden_by_row_signature, self, args, nargsf, kwnames,
                                        [](Sheet& sheet, Row row) { return to_python(sheet.get_hidden_by_row(row)); });
}

constexpr auto get_width_by_column_signature = signature("Sheet.get_width_by_column", Param{"col_num"});

TABRIX_METHOD(get_width_by_column) {
    return call_method<SheetClass, Col>(
        get_width_by_column_signature, self, args, nargsf, kwnames,
        [](Sheet& sheet, Col column) { return to_python(sheet.get_width_by_column(column)); });
}

constexpr auto get_hidden_by_column_signature = signature("Sheet.get_hidden_by_column", Param{"col_num"});

TABRIX_METHOD(get_hidden_by_column) {
    return call_method<SheetClass, Col>(
        get_hidden_by_column_signature, self, args, nargsf, kwnames,
        [](Sheet& sheet, Col column) { return to_python(sheet.get_hidden_by_column(column)); });
}


}  // namespace

PyObject* merged_ranges(const Sheet& sheet) {
    // The ranges are held by value, and each one becomes a four-item tuple in the order start_row,
    // end_row, start_col, end_col.
    auto ranges = sheet.merge_cells();
    return list_of(ranges,
                   [](const MergedRange& r) { return tuple_of(r.start_row, r.end_row, r.start_col, r.end_col); });
}

PyTypeObject* create_sheet_type() {
    using namespace search;
    // The method table is static because the created type keeps pointers into it. It is built on
    // the first call only, and later calls reuse it.
    static std::vector<PyMethodDef> methods = [] {
        std::vector<PyMethodDef> all = {
            fast_method<set_sheet_state_signature>(set_sheet_state),
            fast_method<add_merge_cells_signature>(add_merge_cells),
            fast_method<add_comment_signature>(add_comment),
            fast_method<cell_signature>(cell),
            fast_method<get_value_cell_signature>(get_value_cell),
            fast_method<delete_cols_signature>(delete_cols),
            fast_method<delete_rows_signature>(delete_rows),
            fast_method<set_height_row_signature>(set_height_row),
            fast_method<set_hidden_row_signature>(set_hidden_row),
            fast_method<set_width_column_signature>(set_width_column),
            fast_method<set_hidden_column_signature>(set_hidden_column),
            fast_method<get_cells_by_range_signature>(get_cells_by_range),
            fast_method<get_height_by_row_signature>(get_height_by_row),
            fast_method<get_hidden_by_row_signature>(get_hidden_by_row),
            fast_method<get_width_by_column_signature>(get_width_by_column),
            fast_method<get_hidden_by_column_signature>(get_hidden_by_column),
        };
        // The search methods are appended after the sheet's own methods and before the sentinel.
        add_sheet_methods<SheetClass, CellClass, false, FindCellByRegex, FindCellByStr, FindCellByLetter,
                          FindCellsByRegex, FindCellsByStr, FindCellsForRowsByRegex, FindCellsForColsByRegex,
                          FindCellsMultiRegex, FindCellsBetweenRegex, FindCellsRangeRows, FindCellsRangeCols,
                          FindValueByCoords>(all);
        // The null entry must come last, so it is pushed only after every method has been added.
        // The vector is not changed after this, so methods.data() stays valid.
        all.push_back({nullptr, nullptr, 0, nullptr});
        return all;
    }();
    // no_constructor stops Sheet from being created directly from Python, so sheets reach Python
    // through wrappers such as the service's add_sheet and copy_sheet.
    static PyType_Slot slots[] = {
        {Py_tp_new, reinterpret_cast<void*>(no_constructor<SheetClass>)},
        {Py_tp_dealloc, reinterpret_cast<void*>(dealloc<SheetClass>)},
        {Py_tp_repr, reinterpret_cast<void*>(repr<SheetClass, sheet_summary<SheetClass>>)},
        {Py_tp_getset, sheet_attributes},
        {Py_tp_methods, methods.data()},
        {0, nullptr},
    };
    // Without BASETYPE the type cannot be subclassed, and without HAVE_GC it needs no traverse or
    // clear slots.
    static PyType_Spec type_spec = {"tabrix.Sheet", sizeof(Object<SheetClass>), 0,
                               Py_TPFLAGS_DEFAULT | Py_TPFLAGS_IMMUTABLETYPE, slots};
    // The spec and slots have static storage as well, so every call hands create_type the same
    // objects.
    return create_type<SheetClass>(type_spec);
}

}  // namespace tabrix::py
