#pragma once

#include <optional>
#include <string_view>

#include "core/memory/cell_pool.hpp"
#include "core/structs/cell.hpp"
#include "core/structs/cell_store.hpp"

namespace tabrix {

// The cells of a bulk put (rows of values, an Arrow table), made as a
// document makes its cells (records from one batch of the pool, each with
// the data type of its value) and filed as they come, in sheet order, into
// a store of their own. No one sees them until Sheet::put_values takes them.
class BulkCells {
public:
    BulkCells() = default;
    BulkCells(const BulkCells&) = delete;
    BulkCells& operator=(const BulkCells&) = delete;

    // Places come in sheet order, each once.
    void add(Coordinate at, CellValue value, std::optional<std::string_view> style) {
        const std::string_view data_type = data_type_code(value.kind());
        filing_.add(at, Shared<Cell>::make_in(batch_, at, std::move(value), data_type, CellTexts{.style_id = style}));
    }
    // The store of the cells added, once all are.
    CellStore take() {
        filing_.finish();
        return std::move(store_);
    }

private:
    cell_pool::Batch batch_;
    CellStore store_;
    CellStore::Filing filing_{store_};
};

}  // namespace tabrix
