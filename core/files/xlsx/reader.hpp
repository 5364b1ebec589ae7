#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/errors.hpp"
#include "core/structs/book.hpp"

namespace tabrix::xlsx {

// A sheet picked by name or by position from 0.
using SheetPick = std::variant<std::string, std::int64_t>;

struct ReadOptions {
    bool all_sheets = true;
    std::vector<SheetPick> sheets;  // in the order wanted, when not all
    // The most bytes the parts read may inflate to, in all.
    std::uint64_t max_bytes = std::uint64_t{1} << 30;
};

inline constexpr std::uint64_t kDefaultMaxBytes = ReadOptions{}.max_bytes;

// A writable book made of an XLSX file in memory, whole or not at all: its
// sheets (name, state, order), their cells as read_worksheet() says,
// merged ranges, comments with authors, row heights, column widths and
// hidden rows and columns. Sheets are read side by side on the pool.
//
// Fails, with a message naming the part and, for XML, the offset, for a
// file that is not a readable workbook: a broken zip archive, an entry
// that inflates to other than it declares or past max_bytes in all, XML
// with a DTD, an unknown entity, nesting past 256 or an early end, a bad
// shared string index, a cell outside the model's range; an encrypted
// workbook, a legacy .xls and an OpenDocument spreadsheet are named as such.
// Throws WriteStopped when the work is stopped (Ctrl-C) before it ends.
Result<Shared<Book>> read_xlsx(std::string_view bytes, const ReadOptions& options);

}  // namespace tabrix::xlsx
