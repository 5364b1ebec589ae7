/*
 * Implements the book's sheet list. Changes take the book's change lock and append, so positions
 * never shift. Lookups copy handles under the read lock, so a returned sheet stays alive after the
 * lock is gone.
 */
#include "core/structs/book.hpp"

#include <string>

namespace tabrix {

Shared<Sheet> Book::add_sheet(std::string_view name, std::string_view sheet_state) {
    ChangeLock lock(*this);
    return sheets_.emplace_back(Shared<Sheet>::make(std::string(name), std::string(sheet_state)));
}

Shared<Sheet> Book::copy_sheet(const Shared<Sheet>& source) {
    ChangeLock lock(*this);
    auto copy = Shared<Sheet>::make(*source);
    // sheets_.size() + 1 is the copy's own 1-based position: a book with two sheets names its copy
    // "Sheet 3".
    copy->set_name("Sheet " + std::to_string(sheets_.size() + 1));
    return sheets_.emplace_back(std::move(copy));
}

Shared<Sheet> Book::get_sheet_index(std::int32_t idx) const {
    ReadLock lock(this->lock());
    // A negative index, or one at or past the end, gives a null handle instead of failing.
    if (idx < 0 || static_cast<std::size_t>(idx) >= sheets_.size()) return {};
    return sheets_[static_cast<std::size_t>(idx)];
}

Shared<Sheet> Book::get_sheet_name(std::string_view name) const {
    ReadLock lock(this->lock());
    for (const auto& sheet : sheets_) {
        if (sheet->name() == name) return sheet;
    }
    return {};
}

std::vector<Shared<Sheet>> Book::sheets() const {
    ReadLock lock(this->lock());
    return sheets_;
}

std::size_t Book::sheet_count() const {
    ReadLock lock(this->lock());
    return sheets_.size();
}

std::size_t Book::cell_count() const {
    ReadLock lock(this->lock());
    std::size_t count = 0;
    // Each sheet's count takes that sheet's own lock while the book's read lock is held, the
    // book-then-sheet order the class keeps.
    for (const Shared<Sheet>& sheet : sheets_) count += sheet->cell_count();
    return count;
}

}  // namespace tabrix
