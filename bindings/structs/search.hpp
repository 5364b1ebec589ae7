#pragma once

// The cell searches as Python callables: module functions over a caller's
// list of ReadableCell objects, and methods of ReadableSheet and Sheet over
// the sheet's own cells. Each search is described once below; the three
// kinds of entry point are made from the descriptions.

#include <array>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "bindings/frame/gil.hpp"
#include "bindings/frame/members.hpp"
#include "bindings/structs/cell.hpp"
#include "bindings/structs/sheet.hpp"
#include "core/structs/finder.hpp"
#include "core/structs/listed.hpp"

namespace tabrix::py::search {

// A `cells` argument: any sequence but a str, of ReadableCell objects. The
// snapshot of the items keeps the objects, and so their cells, alive while
// the search sees the cells through plain pointers.
struct CellsArgument {
    Ref items;
    std::vector<Cell*> cells;
};

inline bool from_python(PyObject* object, CellsArgument& out) {
    if (!check_list_source(object)) return false;
    out.items = Ref::steal(PySequence_Tuple(object));
    if (!out.items) return false;
    const Py_ssize_t size = PyTuple_GET_SIZE(out.items.get());
    out.cells.reserve(static_cast<std::size_t>(size));
    for (Py_ssize_t i = 0; i < size; ++i) {
        PyObject* item = PyTuple_GET_ITEM(out.items.get(), i);
        if (!PyObject_TypeCheck(item, ReadableCellClass::type)) {
            raise_cannot_convert(item, ReadableCellClass::name);
            return false;
        }
        out.cells.push_back(object_of<ReadableCellClass>(item)->payload.get());
    }
    return true;
}

// How a refused search is raised: a pattern the engine refuses is a
// RuntimeError, a letter reference that does not read an internal failure.
enum class Failure { runtime_error, internal_failure };

template <class T>
struct IsResult : std::false_type {};
template <class T>
struct IsResult<Result<T>> : std::true_type {};

template <class CellClass, Failure F, class Found>
PyObject* to_result(Found found) {
    if constexpr (IsResult<Found>::value) {
        if (!found) {
            if constexpr (F == Failure::runtime_error) {
                PyErr_SetString(PyExc_RuntimeError, found.error().c_str());
            } else {
                raise_internal_failure(found.error());
            }
            return nullptr;
        }
        return to_result<CellClass, F>(std::move(*found));
    } else if constexpr (std::is_same_v<Found, Shared<Cell>>) {
        return found ? wrap<CellClass>(std::move(found)) : none();
    } else if constexpr (std::is_same_v<Found, CellList>) {
        return cell_list<CellClass>(std::move(found));
    } else if constexpr (std::is_same_v<Found, std::vector<std::string>>) {
        return list_of(found, [](const std::string& text) { return to_python(text); });
    } else {
        return to_python(found);  // a text, or none
    }
}

// The texts of a sheet's cells at the listed positions, in sheet order and
// each position once: what a value-list search over the sheet's cells finds
// when every cell is filed under its own coordinate, as in a readable sheet
// (the only kind with these searches).
template <class Number, class At>
std::vector<std::string> values_at(const Sheet& sheet, const std::vector<Number>& numbers, At at) {
    const Listed<Number> listed(numbers);
    std::vector<Coordinate> coordinates;
    coordinates.reserve(listed.size());
    for (Number number : listed) coordinates.push_back(at(number));
    std::vector<std::string> texts;
    for (const Shared<Cell>& cell : sheet.cells_at(coordinates)) texts.push_back(cell->text_form());
    return texts;
}

// ---- the searches ----

// What every search shares: only a refused pattern makes one fail.
struct Search {
    static constexpr Failure failure = Failure::runtime_error;
};

struct FindCellByCoords : Search {
    static constexpr const char* name = "find_cell_by_coords";
    static constexpr std::array params{Param{"row"}, Param{"col"}};
    using Values = std::tuple<Row, Col>;
    static auto run(SearchedCells cells, Row row, Col col) { return find_cell_by_coords(row, col, cells); }
    // Over a sheet: one look-up in its store, no scan.
    static auto look_up(const Sheet& sheet, Row row, Col col) { return sheet.find_cell({row, col}); }
};

struct FindValueByCoords : Search {
    static constexpr const char* name = "find_value_by_coords";
    static constexpr std::array params{Param{"row"}, Param{"col"}};
    using Values = std::tuple<Row, Col>;
    static auto run(SearchedCells cells, Row row, Col col) { return find_value_by_coords(row, col, cells); }
    static std::optional<std::string> look_up(const Sheet& sheet, Row row, Col col) {
        const Shared<Cell> cell = sheet.find_cell({row, col});
        if (!cell) return std::nullopt;
        return cell->text_form();
    }
};

struct FindCellByRegex : Search {
    static constexpr const char* name = "find_cell_by_regex";
    static constexpr std::array params{Param{"regex"}};
    using Values = std::tuple<std::string_view>;
    static auto run(SearchedCells cells, std::string_view regex) { return find_cell_by_regex(regex, cells); }
};

struct FindCellByStr : Search {
    static constexpr const char* name = "find_cell_by_str";
    static constexpr std::array params{Param{"value"}};
    using Values = std::tuple<std::string_view>;
    static auto run(SearchedCells cells, std::string_view value) { return find_cell_by_str(value, cells); }
};

struct FindCellByLetter : Search {
    static constexpr const char* name = "find_cell_by_letter";
    static constexpr Failure failure = Failure::internal_failure;
    static constexpr std::array params{Param{"letter"}};
    using Values = std::tuple<std::string_view>;
    static auto run(SearchedCells cells, std::string_view letter) { return find_cell_by_letter(letter, cells); }
};

struct FindCellsByRegex : Search {
    static constexpr const char* name = "find_cells_by_regex";
    static constexpr std::array params{Param{"regex"}};
    using Values = std::tuple<std::string_view>;
    static auto run(SearchedCells cells, std::string_view regex) { return find_cells_by_regex(regex, cells); }
};

struct FindCellsByStr : Search {
    static constexpr const char* name = "find_cells_by_str";
    static constexpr std::array params{Param{"value"}};
    using Values = std::tuple<std::string_view>;
    static auto run(SearchedCells cells, std::string_view value) { return find_cells_by_str(value, cells); }
};

struct FindCellsForRowsByRegex : Search {
    static constexpr const char* name = "find_cells_for_rows_by_regex";
    static constexpr std::array params{Param{"regex"}, Param{"col_stop"}};
    using Values = std::tuple<std::string_view, Col>;
    static auto run(SearchedCells cells, std::string_view regex, Col col_stop) {
        return find_cells_for_rows_by_regex(regex, col_stop, cells);
    }
};

struct FindCellsForColsByRegex : Search {
    static constexpr const char* name = "find_cells_for_cols_by_regex";
    static constexpr std::array params{Param{"regex"}, Param{"row_stop"}};
    using Values = std::tuple<std::string_view, Row>;
    static auto run(SearchedCells cells, std::string_view regex, Row row_stop) {
        return find_cells_for_cols_by_regex(regex, row_stop, cells);
    }
};

struct FindCellsMultiRegex : Search {
    static constexpr const char* name = "find_cells_multi_regex";
    static constexpr std::array params{Param{"before_regex"}, Param{"after_regex"}};
    using Values = std::tuple<std::string_view, std::string_view>;
    static auto run(SearchedCells cells, std::string_view before, std::string_view after) {
        return find_cells_multi_regex(before, after, cells);
    }
};

struct FindCellsBetweenRegex : Search {
    static constexpr const char* name = "find_cells_between_regex";
    static constexpr std::array params{Param{"before_regex"}, Param{"after_regex"}};
    using Values = std::tuple<std::string_view, std::string_view>;
    static auto run(SearchedCells cells, std::string_view before, std::string_view after) {
        return find_cells_between_regex(before, after, cells);
    }
};

struct FindCellsRangeRows : Search {
    static constexpr const char* name = "find_cells_range_rows";
    static constexpr std::array params{Param{"start_row"}, Param{"end_row"}};
    using Values = std::tuple<Row, Row>;
    static auto run(SearchedCells cells, Row start, Row end) { return find_cells_range_rows(start, end, cells); }
    // Over a sheet: the rows of the band only.
    static auto look_up(const Sheet& sheet, Row start, Row end) {
        return sheet.cells_within({start, end, 0, std::numeric_limits<Col>::max()});
    }
};

struct FindCellsRangeCols : Search {
    static constexpr const char* name = "find_cells_range_cols";
    static constexpr std::array params{Param{"start_col"}, Param{"end_col"}};
    using Values = std::tuple<Col, Col>;
    static auto run(SearchedCells cells, Col start, Col end) { return find_cells_range_cols(start, end, cells); }
    static auto look_up(const Sheet& sheet, Col start, Col end) {
        return sheet.cells_within({0, std::numeric_limits<Row>::max(), start, end});
    }
};

struct FindValuesByColRows : Search {
    static constexpr const char* name = "find_values_by_col_rows";
    static constexpr std::array params{Param{"col"}, Param{"rows"}};
    using Values = std::tuple<Col, std::vector<Row>>;
    static auto run(SearchedCells cells, Col col, const std::vector<Row>& rows) {
        return find_values_by_col_rows(col, rows, cells);
    }
    // Over a sheet: a look-up per listed row.
    static auto look_up(const Sheet& sheet, Col col, const std::vector<Row>& rows) {
        return values_at(sheet, rows, [col](Row row) { return Coordinate{row, col}; });
    }
};

struct FindValuesByRowCols : Search {
    static constexpr const char* name = "find_values_by_row_cols";
    static constexpr std::array params{Param{"row"}, Param{"cols"}};
    using Values = std::tuple<Row, std::vector<Col>>;
    static auto run(SearchedCells cells, Row row, const std::vector<Col>& cols) {
        return find_values_by_row_cols(row, cols, cells);
    }
    static auto look_up(const Sheet& sheet, Row row, const std::vector<Col>& cols) {
        return values_at(sheet, cols, [row](Col col) { return Coordinate{row, col}; });
    }
};

// ---- the entry points ----

template <class Op>
concept LooksUp = requires { &Op::look_up; };

// Over a sheet's own cells: a look-up, or the search over the sheet order
// with the sheet's read lock held throughout.
template <class Op, class... T>
auto over_sheet(const Sheet& sheet, const T&... values) {
    if constexpr (LooksUp<Op>) {
        return Op::look_up(sheet, values...);
    } else {
        return sheet.search([&](Searched cells) { return Op::run(cells, values...); });
    }
}

// A search of a layout reads a few bytes a nanosecond: one that costs fewer
// bytes than this (FrozenCells::search_cost) ends about as soon as a watcher
// would see a signal. It runs on the calling thread, which spares the start
// of a thread and a hand-off that, on a machine of few cores, the scheduler
// may answer by running that thread and the pool's worker on one core for
// milliseconds.
inline constexpr std::size_t kWatchedLayoutBytes = std::size_t{64} << 20;

// Whether a search of the sheet may run long enough to be watched for Ctrl-C.
inline bool long_search(const Sheet& sheet) { return worth_watching(sheet.cell_count()); }
inline bool long_search(const FrozenSheet& sheet) {
    // Its first search lays it out, reading every cell under its lock.
    const FrozenCells* layout = sheet.layout_if_made();
    if (layout == nullptr) return worth_watching(sheet.cell_count());
    return layout->search_cost() >= kWatchedLayoutBytes;
}

// Over a frozen sheet: the same look-ups, and the searches over its layout.
template <class Op, class... T>
auto over_sheet(const FrozenSheet& sheet, const T&... values) {
    if constexpr (LooksUp<Op>) {
        return Op::look_up(sheet.sheet(), values...);
    } else {
        return Op::run(&sheet.cells(), values...);
    }
}

template <class Op, std::size_t... I>
constexpr auto module_signature(std::index_sequence<I...>) {
    return Signature<sizeof...(I) + 1>{Op::name, {Op::params[I]..., Param{"cells"}}};
}

template <class Op, class Owner>
constexpr auto method_signature() {
    return Signature<Op::params.size()>{Op::name, Op::params, false, Owner::name};
}

template <class Op>
inline constexpr auto module_signature_of = module_signature<Op>(std::make_index_sequence<Op::params.size()>{});

template <class Op, class Owner>
inline constexpr auto method_signature_of = method_signature<Op, Owner>();

// module function: convert the arguments, `cells` last; search the caller's
// list with the interpreter lock released.
template <class Op>
PyObject* module_function(PyObject*, PyObject* const* args, Py_ssize_t nargsf, PyObject* kwnames) {
    Arguments call(module_signature_of<Op>);
    typename Op::Values values{};
    CellsArgument cells;
    if (!call.bind(args, nargsf, kwnames)) return nullptr;
    if (!std::apply([&](auto&... value) { return call.convert(value..., cells); }, values)) return nullptr;
    return guarded(
        [&]() -> PyObject* {
            auto search = [&](const auto&... value) { return Op::run(Searched(cells.cells), value...); };
            auto found = interruptible(true, worth_watching(cells.cells.size()),
                                       [&] { return std::apply(search, values); });
            if (!found) return nullptr;
            return to_result<ReadableCellClass, Op::failure>(std::move(*found));
        },
        static_cast<PyObject*>(nullptr));
}

// A method of ReadableSheet (the interpreter lock released for the search,
// which runs over the frozen sheet's layout) or of Sheet (kept, over the live
// cells). A scan of a large sheet can be stopped by Ctrl-C.
template <class Op, class SheetClass, class CellClass, bool ReleaseLock>
PyObject* sheet_method(PyObject* self, PyObject* const* args, Py_ssize_t nargsf, PyObject* kwnames) {
    auto general = [&] {
        return call_method_with<SheetClass>(
            method_signature_of<Op, SheetClass>, self, args, nargsf, kwnames, typename Op::Values{},
            [](const auto& sheet, const auto&... values) -> PyObject* {
                const bool long_work = !LooksUp<Op> && long_search(sheet);
                auto found = interruptible(ReleaseLock, long_work, [&] { return over_sheet<Op>(sheet, values...); });
                if (!found) return nullptr;
                return to_result<CellClass, Op::failure>(std::move(*found));
            });
    };
    if constexpr (std::is_same_v<Op, FindValueByCoords>) {
        // Its common call is get_value_cell's, with None for no cell.
        return value_text_at<SheetClass>(self, args, nargsf, kwnames, none, general);
    } else {
        return general();
    }
}

template <class SheetClass, class CellClass, bool ReleaseLock, class... Ops>
void add_sheet_methods(std::vector<PyMethodDef>& methods) {
    (methods.push_back(fast_method<method_signature_of<Ops, SheetClass>>(
         sheet_method<Ops, SheetClass, CellClass, ReleaseLock>)),
     ...);
}

template <class... Ops>
void add_module_functions(std::vector<PyMethodDef>& functions) {
    (functions.push_back(fast_function<module_signature_of<Ops>>(module_function<Ops>)), ...);
}

}  // namespace tabrix::py::search
