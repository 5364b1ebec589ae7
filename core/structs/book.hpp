#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/memory/shared.hpp"
#include "core/structs/sheet.hpp"

namespace tabrix {

// The document: an ordered list of sheets that only grows. Every member takes
// the book's lock, then sheet locks.
class Book : public SharedRecord {
public:
    // What the writers read of a book, under its read lock: document_walk.hpp.
    class Walk;

    Book() = default;
    // A book of these sheets, in this order.
    explicit Book(std::vector<Shared<Sheet>> sheets) : sheets_(std::move(sheets)) {}

    Shared<Sheet> add_sheet(std::string_view name, std::string_view sheet_state);
    // Appends a copy named "Sheet N" (N its 1-based position) that shares the
    // source's cells and comments.
    Shared<Sheet> copy_sheet(const Shared<Sheet>& source);
    Shared<Sheet> get_sheet_index(std::int32_t idx) const;  // null when out of range
    Shared<Sheet> get_sheet_name(std::string_view name) const;  // the first with that name, or null
    std::vector<Shared<Sheet>> sheets() const;
    std::size_t sheet_count() const;
    std::size_t cell_count() const;  // of all sheets

private:
    std::vector<Shared<Sheet>> sheets_;
};

}  // namespace tabrix
