#pragma once

#include "core/files/piece_out.hpp"
#include "core/structs/document_walk.hpp"

namespace tabrix {

// A sheet as CSV (RFC 4180): rows 1 to max_row and columns 1 to max_column,
// each field the text form of the cell's value and empty where there is no
// cell, quoted when it holds a comma, a quotation mark, CR or LF, with quotes
// doubled, and every line ended by CRLF; a sheet with no such row or column
// writes no line. `bom` puts the UTF-8 byte-order mark first, which tells
// spreadsheet programs the encoding.
void write_csv(const Sheet::Walk& sheet, PieceOut& out, bool bom);

}  // namespace tabrix
