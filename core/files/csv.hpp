#pragma once

#include <cstdint>

#include "core/files/byte_sink.hpp"
#include "core/files/look/stylesheet.hpp"
#include "core/structs/document_walk.hpp"

namespace tabrix {

struct CsvOptions {
    // The UTF-8 byte-order mark first, which tells spreadsheet programs the
    // encoding.
    bool bom = false;
    // A text beginning with = + - @ TAB or CR gets a leading ' (OWASP's
    // advice): spreadsheet programs run such a field as a formula. Only
    // texts: a negative number's text form keeps its sign.
    bool escape_formulas = true;
    // The most fields (rows times columns) a sheet may write: a file of 100
    // million fields is already more than spreadsheet programs open.
    std::uint64_t max_cells = 100'000'000;
    // Each field as the cell's number format shows it (look/shown_values.hpp), in
    // place of the value's text form: through `styles` when given, else
    // General and the default date-time format.
    bool shown = false;
    const look::Stylesheet* styles = nullptr;
};

// A sheet as CSV (RFC 4180): rows 1 to max_row and columns 1 to max_column,
// each field the text form of the cell's value (or its shown text) and
// empty where there is no cell, quoted when it holds a comma, a quotation mark, CR or LF, with quotes
// doubled, and every line ended by CRLF; a sheet with no such row or column
// writes no line. Throws Unwritable (check_shown_area) before writing a byte
// when the sheet holds more than options.max_cells fields.
void write_csv(const LoneSheetWalk& walk, ByteSink& sink, const CsvOptions& options);

}  // namespace tabrix
