#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/structs/document_walk.hpp"

namespace tabrix::arrow {

// The cells of a sheet laid out as one Arrow record batch that owns all its
// buffers, so that what is exported from it stays valid after the sheet and
// its book are gone (table_stream.hpp hands it over).
//
// The table covers the rectangle from the first row and column that hold a
// cell to the last. Each column is typed by what its cells hold: only
// integers give int64; numbers, with or without integers, float64; only
// booleans bool; only date-times timestamp[us] (timestamp[ns] when one has a
// part finer than a microsecond and all fit); none at all the null type;
// anything else, or any text, string, each cell as its text form. Empty
// places are nulls.
//
// With a header, the first row gives the column names (their text forms,
// not typed with the rest): an empty name becomes the column's letters, and
// a name met before gets "_2", "_3", ... (the first that is free).
class ExportedTable {
public:
    // A column's buffers, in the table's memory.
    struct Column {
        std::string name;
        const char* format = "n";  // Arrow's: "n", "l", "g", "b", "tsu:", "tsn:", "u" or "U"
        std::int64_t null_count = 0;
        const std::uint8_t* validity = nullptr;  // one bit a row
        const void* values = nullptr;            // fixed-width values, bits for booleans, or the offsets of texts
        const char* texts = nullptr;
    };

    // Reads the cells with no lock of theirs (Sheet::Walk::peek_cells): the
    // caller makes sure no change runs meanwhile.
    static std::shared_ptr<const ExportedTable> of_sheet(const Sheet::Walk& sheet, bool header);

    std::int64_t rows() const { return rows_; }
    const std::vector<Column>& columns() const { return columns_; }

private:
    std::int64_t rows_ = 0;
    std::vector<Column> columns_;
    // Every buffer of every column in one block, sized before it is filled:
    // fresh memory is touched once, in huge pages where the system has them.
    std::unique_ptr<std::uint8_t[]> memory_;
};

}  // namespace tabrix::arrow
