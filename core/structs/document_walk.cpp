#include "core/structs/document_walk.hpp"

#include <algorithm>
#include <limits>

namespace tabrix {

namespace {

// The entries of a hash map in ascending order of their keys, so that equal
// sheets are written alike in every process.
template <class Entry, class Map>
std::vector<Entry> in_key_order(const Map& entries) {
    std::vector<std::pair<typename Map::key_type, Entry>> keyed(entries.begin(), entries.end());
    std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Entry> ordered;
    ordered.reserve(keyed.size());
    for (const auto& [key, entry] : keyed) ordered.push_back(entry);
    return ordered;
}

}  // namespace

Sheet::Walk::Walk(const Sheet& sheet)
    : sheet_(&sheet),
      rows_(in_key_order<RowEntry>(sheet.rows_)),
      columns_(in_key_order<ColumnEntry>(sheet.columns_)) {
    // Positions are counted in 32 bits: four billion cells would take far
    // more memory than any machine has for a sheet.
    const std::vector<Row> rows = sheet.cells_.sorted_rows(0, std::numeric_limits<Row>::max());
    rows_in_order_.reserve(rows.size());
    for (const Row row : rows) {
        rows_in_order_.push_back({row, static_cast<std::uint32_t>(cell_count_)});
        cell_count_ += sheet.cells_.row_cells(row).size();
    }
}

Row Sheet::Walk::max_row() const { return sheet_->cells_.max_row(); }
Col Sheet::Walk::max_column() const { return sheet_->cells_.max_column(); }

Book::Walk::Walk(const Book& book, RwLock* before) {
    if (before != nullptr) before_lock_ = ReadLock(*before);
    book_lock_ = ReadLock(book.lock());
    sheet_locks_.reserve(book.sheets_.size());
    sheets_.reserve(book.sheets_.size());
    for (const Shared<Sheet>& sheet : book.sheets_) {
        sheet_locks_.emplace_back(sheet->lock());
        sheets_.emplace_back(*sheet);
    }
}

std::size_t Book::Walk::cell_count() const {
    std::size_t count = 0;
    for (const Sheet::Walk& sheet : sheets_) count += sheet.cell_count();
    return count;
}

}  // namespace tabrix
