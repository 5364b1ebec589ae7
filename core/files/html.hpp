#pragma once

#include <cstdint>

#include "core/files/byte_sink.hpp"
#include "core/structs/document_walk.hpp"

namespace tabrix {

// A page of HTML that shows a book, or one sheet: self-contained (its style
// inline, no script, nothing fetched), a heading and a table per sheet.
//
// A table covers rows 1 to max_row and columns 1 to max_column, widened to
// take in every merged range, under column letters and beside row numbers;
// hidden rows and columns are left out. Row heights are in pt and column
// widths in ch (the width of a digit, as spreadsheets count column widths); a
// height or width that is negative or not finite is left to the browser. A
// merged range becomes one cell with rowspan and colspan over its shown rows
// and columns (row 0 and column 0 left out), showing the cell at its first
// shown row and column; a range that overlaps one listed before it is left
// out. A comment becomes the title of its cell (shown on hover), "author:
// text", and marks the cell's corner. A cell's style name becomes the class
// "s-" followed by the name with every byte other than an ASCII letter, digit
// or "-" written as "_" and two hex digits. Numbers and date-times are aligned
// right. A cell with a formula and no value (tabrix computes none) gets the
// class "formula" and the formula as the first line of its title. Every text
// is escaped.
//
// Throws Unwritable (check_shown_area) before writing a byte when a table
// would hold more than options.max_cells cells, hidden ones included.
struct HtmlOptions {
    // A page of a million cells is already more than a browser lays out
    // with ease.
    std::uint64_t max_cells = 1'000'000;
};
void write_html(const Book::Walk& walk, ByteSink& sink, const HtmlOptions& options);
void write_html(const LoneSheetWalk& walk, ByteSink& sink, const HtmlOptions& options);

}  // namespace tabrix
