#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/errors.hpp"
#include "core/memory/shared.hpp"
#include "core/structs/cell.hpp"
#include "core/structs/frozen_sheet.hpp"
#include "core/structs/sheet.hpp"

namespace tabrix {

// The cells a search examines, in the order its results follow.
using CellList = std::vector<Shared<Cell>>;
// A caller's list: cells that the caller keeps alive for the whole search (a
// sheet under its read lock, or a list of handles), seen without touching
// their reference counts. Each test reads its cell under the cell's lock.
using Searched = std::span<Cell* const>;
// The searched sequence: such a list, or the layout of a frozen sheet, read
// in place. Found cells come back as new handles.
using SearchedCells = std::variant<Searched, const FrozenCells*>;

// Cell searches. Each takes the searched cells last and returns its matches
// in their order; a single result is the earliest match, a null handle when
// there is none. `regex` arguments are literal texts, found as substrings;
// they fail only when the regex engine would refuse their escaped form
// (too large), with a message that begins "Error compiling regex: ".
// `value` arguments match cell texts equal to them once white space is
// trimmed from both ends of each.
Shared<Cell> find_cell_by_coords(Row row, Col col, SearchedCells cells);
std::optional<std::string> find_value_by_coords(Row row, Col col, SearchedCells cells);
Result<Shared<Cell>> find_cell_by_letter(std::string_view letter, SearchedCells cells);
Shared<Cell> find_cell_by_str(std::string_view value, SearchedCells cells);
Result<Shared<Cell>> find_cell_by_regex(std::string_view regex, SearchedCells cells);
CellList find_cells_by_str(std::string_view value, SearchedCells cells);
Result<CellList> find_cells_by_regex(std::string_view regex, SearchedCells cells);
Result<CellList> find_cells_for_rows_by_regex(std::string_view regex, Col col_stop, SearchedCells cells);
Result<CellList> find_cells_for_cols_by_regex(std::string_view regex, Row row_stop, SearchedCells cells);
CellList find_cells_range_rows(Row start_row, Row end_row, SearchedCells cells);
CellList find_cells_range_cols(Col start_col, Col end_col, SearchedCells cells);
std::vector<std::string> find_values_by_col_rows(Col col, const std::vector<Row>& rows, SearchedCells cells);
std::vector<std::string> find_values_by_row_cols(Row row, const std::vector<Col>& cols, SearchedCells cells);
// The markers: a cell containing `before_regex` opens, the next one
// containing `after_regex` closes, and so on.
Result<CellList> find_cells_multi_regex(std::string_view before_regex, std::string_view after_regex,
                                        SearchedCells cells);
// The cells in the rows from the first opening marker to the first closing
// one, both included; to the last row when nothing closes.
Result<CellList> find_cells_between_regex(std::string_view before_regex, std::string_view after_regex,
                                          SearchedCells cells);

// A fixed list of sheets that nothing changes any more, searched by name.
// Every member holds the finder's read lock, then takes sheet locks.
class Finder : public SharedRecord {
public:
    explicit Finder(const std::vector<Shared<Sheet>>& sheets);

    std::vector<Shared<FrozenSheet>> sheets() const;
    std::size_t sheet_count() const;
    Shared<FrozenSheet> get_sheet_index(std::int32_t idx) const;  // null when out of range

    // Names compare exactly: case-sensitive, untrimmed.
    std::vector<Shared<FrozenSheet>> get_sheets_without_names(const std::vector<std::string>& names) const;
    std::vector<Shared<FrozenSheet>> get_sheets_with_names(const std::vector<std::string>& names) const;
    Shared<FrozenSheet> find_sheet_by_name(std::string_view name) const;
    // The first sheet whose name the Perl-style pattern matches anywhere in.
    // Fails with the engine's description when it refuses the pattern, or
    // when it gives up on a name (a match or depth limit) before any match.
    Result<Shared<FrozenSheet>> find_sheet_by_regex(std::string_view pattern) const;

private:
    template <class Keep>
    std::vector<Shared<FrozenSheet>> sheets_where_name(Keep keep) const;

    std::vector<Shared<FrozenSheet>> sheets_;
};

}  // namespace tabrix
