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

PyObject* cells_of(const Shared<Sheet>& sheet) { return cell_list<CellClass>(sheet->cells()); }

PyObject* merge_cells_of(const Shared<Sheet>& sheet) { return merged_ranges(*sheet); }

PyObject* comments_of(const Shared<Sheet>& sheet) {
    auto comments = sheet->comments();
    return list_of(comments, [](Shared<Comment> comment) { return wrap<CommentClass>(std::move(comment)); });
}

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

TABRIX_METHOD(set_sheet_state) {
    static constexpr auto sig = signature("Sheet.set_sheet_state", Param{"state"});
    return call_method<SheetClass, std::string_view>(sig, self, args, nargsf, kwnames,
                                                     [](Sheet& sheet, std::string_view state) {
                                                         sheet.set_sheet_state(state);
                                                         return none();
                                                     });
}

TABRIX_METHOD(add_merge_cells) {
    static constexpr auto sig = signature("Sheet.add_merge_cells", Param{"start_row"}, Param{"end_row"},
                                          Param{"start_col"}, Param{"end_col"});
    return call_method<SheetClass, Row, Row, Col, Col>(
        sig, self, args, nargsf, kwnames,
        [](Sheet& sheet, Row start_row, Row end_row, Col start_col, Col end_col) {
            sheet.add_merge_cells({start_row, end_row, start_col, end_col});
            return none();
        },
        Access::exclusive);
}

TABRIX_METHOD(add_comment) {
    static constexpr auto sig =
        signature("Sheet.add_comment", Param{"row"}, Param{"col"}, Param{"text"}, Param{"author"});
    return call_method<SheetClass, Row, Col, std::string_view, std::string_view>(
        sig, self, args, nargsf, kwnames,
        [](Sheet& sheet, Row row, Col col, std::string_view text, std::string_view author) {
            sheet.add_comment({row, col}, text, author);
            return none();
        },
        Access::exclusive);
}

TABRIX_METHOD(cell) {
    static constexpr auto sig = signature("Sheet.cell", Param{"row"}, Param{"col"}, Param{"value", false});
    return call_method<SheetClass, Row, Col, OptionalText>(
        sig, self, args, nargsf, kwnames, [](Sheet& sheet, Row row, Col col, const OptionalText& value) {
            return wrap_made<CellClass>([&] { return sheet.cell({row, col}, value); });
        });
}

TABRIX_METHOD(get_value_cell) {
    static constexpr auto sig = signature("Sheet.get_value_cell", Param{"row"}, Param{"col"});
    return value_text_at<SheetClass>(self, args, nargsf, kwnames, empty_text, [&] {
        return call_method<SheetClass, Row, Col>(sig, self, args, nargsf, kwnames, [](Sheet& sheet, Row row, Col col) {
            return to_python(sheet.get_value_cell({row, col}));
        });
    });
}

TABRIX_METHOD(delete_cols) {
    static constexpr auto sig = signature("Sheet.delete_cols", Param{"idx"}, Param{"amount"});
    return call_method<SheetClass, Col, Col>(sig, self, args, nargsf, kwnames, [](Sheet& sheet, Col idx, Col amount) {
        sheet.delete_cols(idx, amount);
        return none();
    });
}

TABRIX_METHOD(delete_rows) {
    static constexpr auto sig = signature("Sheet.delete_rows", Param{"idx"}, Param{"amount"});
    return call_method<SheetClass, Row, Row>(sig, self, args, nargsf, kwnames, [](Sheet& sheet, Row idx, Row amount) {
        sheet.delete_rows(idx, amount);
        return none();
    });
}

TABRIX_METHOD(set_height_row) {
    static constexpr auto sig = signature("Sheet.set_height_row", Param{"row_num"}, Param{"val"});
    return call_method<SheetClass, Row, double>(sig, self, args, nargsf, kwnames,
                                                [](Sheet& sheet, Row row, double height) {
                                                    sheet.set_height_row(row, height);
                                                    return none();
                                                });
}

TABRIX_METHOD(set_hidden_row) {
    static constexpr auto sig = signature("Sheet.set_hidden_row", Param{"row_num"}, Param{"val"});
    return call_method<SheetClass, Row, bool>(sig, self, args, nargsf, kwnames, [](Sheet& sheet, Row row, bool hidden) {
        sheet.set_hidden_row(row, hidden);
        return none();
    });
}

TABRIX_METHOD(set_width_column) {
    static constexpr auto sig = signature("Sheet.set_width_column", Param{"col_num"}, Param{"val"});
    return call_method<SheetClass, Col, double>(sig, self, args, nargsf, kwnames,
                                                [](Sheet& sheet, Col column, double width) {
                                                    sheet.set_width_column(column, width);
                                                    return none();
                                                });
}

TABRIX_METHOD(set_hidden_column) {
    static constexpr auto sig = signature("Sheet.set_hidden_column", Param{"col_num"}, Param{"val"});
    return call_method<SheetClass, Col, bool>(sig, self, args, nargsf, kwnames,
                                              [](Sheet& sheet, Col column, bool hidden) {
                                                  sheet.set_hidden_column(column, hidden);
                                                  return none();
                                              });
}

TABRIX_METHOD(get_cells_by_range) {
    static constexpr auto sig =
        signature("Sheet.get_cells_by_range", Param{"start_row", false}, Param{"end_row", false},
                  Param{"start_col", false}, Param{"end_col", false});
    using OptionalRow = std::optional<Row>;
    using OptionalCol = std::optional<Col>;
    return call_method<SheetClass, OptionalRow, OptionalRow, OptionalCol, OptionalCol>(
        sig, self, args, nargsf, kwnames,
        [](Sheet& sheet, OptionalRow start_row, OptionalRow end_row, OptionalCol start_col, OptionalCol end_col) {
            return cell_list<CellClass>(sheet.cells_in_range(start_row, end_row, start_col, end_col));
        });
}

TABRIX_METHOD(get_height_by_row) {
    static constexpr auto sig = signature("Sheet.get_height_by_row", Param{"row_num"});
    return call_method<SheetClass, Row>(sig, self, args, nargsf, kwnames,
                                        [](Sheet& sheet, Row row) { return to_python(sheet.get_height_by_row(row)); });
}

TABRIX_METHOD(get_hidden_by_row) {
    static constexpr auto sig = signature("Sheet.get_hidden_by_row", Param{"row_num"});
    return call_method<SheetClass, Row>(sig, self, args, nargsf, kwnames,
                                        [](Sheet& sheet, Row row) { return to_python(sheet.get_hidden_by_row(row)); });
}

TABRIX_METHOD(get_width_by_column) {
    static constexpr auto sig = signature("Sheet.get_width_by_column", Param{"col_num"});
    return call_method<SheetClass, Col>(sig, self, args, nargsf, kwnames, [](Sheet& sheet, Col column) {
        return to_python(sheet.get_width_by_column(column));
    });
}

TABRIX_METHOD(get_hidden_by_column) {
    static constexpr auto sig = signature("Sheet.get_hidden_by_column", Param{"col_num"});
    return call_method<SheetClass, Col>(sig, self, args, nargsf, kwnames, [](Sheet& sheet, Col column) {
        return to_python(sheet.get_hidden_by_column(column));
    });
}


}  // namespace

PyObject* merged_ranges(const Sheet& sheet) {
    auto ranges = sheet.merge_cells();
    return list_of(ranges,
                   [](const MergedRange& r) { return tuple_of(r.start_row, r.end_row, r.start_col, r.end_col); });
}

PyTypeObject* create_sheet_type() {
    using namespace search;
    static std::vector<PyMethodDef> methods = [] {
        std::vector<PyMethodDef> all = {
            fast_method("set_sheet_state", set_sheet_state, "set_sheet_state($self, state)\n--\n\n"),
            fast_method("add_merge_cells", add_merge_cells,
                        "add_merge_cells($self, start_row, end_row, start_col, end_col)\n--\n\n"),
            fast_method("add_comment", add_comment, "add_comment($self, row, col, text, author)\n--\n\n"),
            fast_method("cell", cell, "cell($self, row, col, value=None)\n--\n\n"),
            fast_method("get_value_cell", get_value_cell, "get_value_cell($self, row, col)\n--\n\n"),
            fast_method("delete_cols", delete_cols, "delete_cols($self, idx, amount)\n--\n\n"),
            fast_method("delete_rows", delete_rows, "delete_rows($self, idx, amount)\n--\n\n"),
            fast_method("set_height_row", set_height_row, "set_height_row($self, row_num, val)\n--\n\n"),
            fast_method("set_hidden_row", set_hidden_row, "set_hidden_row($self, row_num, val)\n--\n\n"),
            fast_method("set_width_column", set_width_column, "set_width_column($self, col_num, val)\n--\n\n"),
            fast_method("set_hidden_column", set_hidden_column, "set_hidden_column($self, col_num, val)\n--\n\n"),
            fast_method("get_cells_by_range", get_cells_by_range,
                        "get_cells_by_range($self, start_row=None, end_row=None, start_col=None, end_col=None)"
                        "\n--\n\n"),
            fast_method("get_height_by_row", get_height_by_row, "get_height_by_row($self, row_num)\n--\n\n"),
            fast_method("get_hidden_by_row", get_hidden_by_row, "get_hidden_by_row($self, row_num)\n--\n\n"),
            fast_method("get_width_by_column", get_width_by_column, "get_width_by_column($self, col_num)\n--\n\n"),
            fast_method("get_hidden_by_column", get_hidden_by_column, "get_hidden_by_column($self, col_num)\n--\n\n"),
        };
        add_sheet_methods<SheetClass, CellClass, false, FindCellByRegex, FindCellByStr, FindCellByLetter,
                          FindCellsByRegex, FindCellsByStr, FindCellsForRowsByRegex, FindCellsForColsByRegex,
                          FindCellsMultiRegex, FindCellsBetweenRegex, FindCellsRangeRows, FindCellsRangeCols,
                          FindValueByCoords>(all);
        all.push_back({nullptr, nullptr, 0, nullptr});
        return all;
    }();
    static PyType_Slot slots[] = {
        {Py_tp_new, reinterpret_cast<void*>(no_constructor<SheetClass>)},
        {Py_tp_dealloc, reinterpret_cast<void*>(dealloc<SheetClass>)},
        {Py_tp_repr, reinterpret_cast<void*>(repr<SheetClass, sheet_summary<SheetClass>>)},
        {Py_tp_getset, sheet_attributes},
        {Py_tp_methods, methods.data()},
        {0, nullptr},
    };
    static PyType_Spec type_spec = {"tabrix.Sheet", sizeof(Object<SheetClass>), 0,
                               Py_TPFLAGS_DEFAULT | Py_TPFLAGS_IMMUTABLETYPE, slots};
    return create_type<SheetClass>(type_spec);
}

}  // namespace tabrix::py
