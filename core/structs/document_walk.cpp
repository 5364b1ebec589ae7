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

Book::Walk::Walk(const Book& book, RwLock* before) : book_(&book), before_(before) {
    if (before_ != nullptr) before_lock_ = ReadLock(*before_);
    book_lock_ = ReadLock(book.lock());
    changes_ = edit_count::seen();
    sheets_.resize(book.sheets_.size());
}

std::size_t Book::Walk::cell_count() const {
    std::size_t count = 0;
    for (std::size_t i = 0; i < sheets_.size(); ++i) {
        // The entered sheet's lock is held already, and is not taken twice.
        count += i == entered_ ? sheets_[i]->cell_count() : book_->sheets_[i]->cell_count();
    }
    return count;
}

const Sheet::Walk& Book::Walk::sheet(std::size_t index) {
    if (index != entered_) {
        if (sheet_lock_) sheet_lock_.unlock();
        entered_ = kNone;
        const Sheet& sheet = *book_->sheets_[index];
        sheet_lock_ = ReadLock(sheet.lock());
        if (!sheets_[index]) sheets_[index].emplace(sheet);
        entered_ = index;
    }
    return *sheets_[index];
}

void Book::Walk::pause() {
    if (sheet_lock_) sheet_lock_.unlock();
    if (book_lock_) book_lock_.unlock();
    if (before_lock_) before_lock_.unlock();
}

bool Book::Walk::resume() {
    if (before_ != nullptr) before_lock_.lock();
    book_lock_.lock();
    if (!unchanged()) {
        pause();
        return false;
    }
    if (entered_ != kNone) sheet_lock_.lock();
    return true;
}

LoneSheetWalk::LoneSheetWalk(const Sheet& sheet) : lock_(sheet.lock()), changes_(edit_count::seen()) {
    walk_.emplace(sheet);
}

bool LoneSheetWalk::resume() {
    lock_.lock();
    if (edit_count::seen() == changes_) return true;
    lock_.unlock();
    return false;
}

}  // namespace tabrix
