#pragma once

#include <stdexcept>

#include "core/files/byte_sink.hpp"
#include "core/structs/document_walk.hpp"

namespace tabrix::xlsx {

// The model changed while the walk was paused to hand bytes to the sink.
class BookChanged : public std::runtime_error {
public:
    BookChanged() : std::runtime_error("the book changed while it was written") {}
};

// Writes the book of `walk` to `sink` as an XLSX file, formatting and
// compressing the worksheets in pieces on the pool and handing the sink a
// batch of pieces at a time, so that memory stays bounded by a batch.
// With `pause_to_write` the walk holds no model lock while the sink writes
// (a sink that waits for the interpreter must not hold one); a change made
// to the model meanwhile ends the write with BookChanged.
//
// Throws Unwritable (grid.hpp), before handing the sink anything, for what
// no spreadsheet file holds. Sheets are named by sheet_names(); a book whose
// sheets are all hidden shows its first sheet, and a book with no sheets
// gets one empty sheet "Sheet1", since a spreadsheet opens neither.
void write_book(Book::Walk& walk, ByteSink& sink, bool pause_to_write);

}  // namespace tabrix::xlsx
