#pragma once

#include <cstdint>

#include "core/files/byte_sink.hpp"
#include "core/files/look/stylesheet.hpp"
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
// A stylesheet (look/stylesheet.hpp) adds to that page, which stays byte for
// byte the same without one: a rule for the default style and one for each
// style of the stylesheet (html_css.hpp); each cell's value as its number format
// shows it, in the format's colour; column widths in px as a spreadsheet
// lays them out, fitted to the shown texts where the sheet asks (widths set
// on the sheet win); frozen rows in a sticky head and frozen columns sticky
// at the left; grid lines only where the sheet keeps them; the texts of
// cells in a link style as links (look/links.hpp): http, https and mailto
// URLs with rel="noopener noreferrer", references into the book to the cell
// they name ("sheet-2-B3", on the sheet's section "sheet-2"); and, for more
// than one sheet, an index of the sheets at the top.
//
// Throws Unwritable (check_shown_area) before writing a byte when a table
// would hold more than options.max_cells cells, hidden ones included, or
// when a style's number format does not compile.
struct HtmlOptions {
    // A page of a million cells is already more than a browser lays out
    // with ease.
    std::uint64_t max_cells = 1'000'000;
    const look::Stylesheet* styles = nullptr;
};
void write_html(const Book::Walk& walk, ByteSink& sink, const HtmlOptions& options);
void write_html(const LoneSheetWalk& walk, ByteSink& sink, const HtmlOptions& options);

}  // namespace tabrix
