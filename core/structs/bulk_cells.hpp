#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "core/memory/cell_pool.hpp"
#include "core/structs/cell.hpp"

namespace tabrix {

// The cells of a bulk put (rows of values, an Arrow table), made as a
// document or a pickle makes its cells: records from one batch of the pool,
// each with the data type of its value, listed in sheet order. No one sees
// them until Sheet::put_values takes them.
class BulkCells {
public:
    void reserve(std::size_t cells) { cells_.reserve(cells); }
    void add(Coordinate at, CellValue value, std::optional<std::string_view> style) {
        const std::string_view data_type = data_type_code(value.kind());
        cells_.push_back({at, Shared<Cell>::make_in(batch_, at, std::move(value), data_type,
                                                    CellTexts{.style_id = style})});
    }
    std::size_t size() const { return cells_.size(); }
    std::vector<PlacedCell> take() { return std::move(cells_); }

private:
    cell_pool::Batch batch_;
    std::vector<PlacedCell> cells_;
};

}  // namespace tabrix
