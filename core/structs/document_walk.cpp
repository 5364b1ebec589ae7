#include "core/structs/document_walk.hpp"

namespace tabrix {

namespace {

template <class Entry, class Map>
std::vector<Entry> entries_of(const Map& entries) {
    std::vector<Entry> listed;
    listed.reserve(entries.size());
    for (const auto& [key, entry] : entries) listed.push_back(entry);
    return listed;
}

}  // namespace

Sheet::Walk::Walk(const Sheet& sheet)
    : sheet_(&sheet), rows_(entries_of<RowEntry>(sheet.rows_)), columns_(entries_of<ColumnEntry>(sheet.columns_)) {
    cells_.reserve(sheet.cells_.size());
    sheet.visit_in_order_locked(RangeBounds{}, [&](const Cell* cell) { cells_.push_back(cell); });
}

Book::Walk::Walk(const Book& book) : book_(&book), book_lock_(book.lock()) {}

const Sheet::Walk& Book::Walk::sheet(std::size_t index) {
    entered_.reset();
    if (sheet_lock_) sheet_lock_.unlock();
    const Sheet& sheet = *book_->sheets_[index];
    sheet_lock_ = ReadLock(sheet.lock());
    return entered_.emplace(sheet);
}

}  // namespace tabrix
