#pragma once

#include "core/files/byte_sink.hpp"
#include "core/files/look/stylesheet.hpp"
#include "core/structs/document_walk.hpp"

namespace tabrix::xlsx {

// Writes the book of `walk` to `sink` as an XLSX file, formatting and
// compressing the worksheets in pieces on the pool and handing the sink a
// few pieces at a time, so that memory stays bounded by those (PieceOut).
//
// Throws Unwritable, before handing the sink anything, for what no
// spreadsheet file holds: a cell, comment or merged range outside the grid,
// merged ranges that overlap. Sheets are named by sheet_names(); a book whose
// sheets are all hidden shows its first sheet, and a book with no sheets
// gets one empty sheet "Sheet1", since a spreadsheet opens neither.
//
// `styles`, when given, gives the cells' style texts their looks and the
// sheets their settings (look/stylesheet.hpp); without it the bytes are
// those of a book with plain cell styles.
void write_xlsx(const Book::Walk& walk, ByteSink& sink, const look::Stylesheet* styles = nullptr);

}  // namespace tabrix::xlsx
