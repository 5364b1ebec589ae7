#pragma once

#include <atomic>
#include <string_view>

#include "core/files/xlsx/shared_strings_reader.hpp"
#include "core/files/xlsx/styles_reader.hpp"
#include "core/structs/sheet.hpp"

namespace tabrix::xlsx {

// What a worksheet's cells are read against.
struct WorksheetContext {
    std::string_view sheet_name;  // for messages
    const SharedStrings& strings;
    const CellFormats& formats;
    bool date1904 = false;
    // Asked now and then; once set, the read ends with WriteStopped.
    const std::atomic<bool>* stop = nullptr;
};

// Reads a worksheet part into `content`: its cells, merged ranges, row
// heights, column widths and hidden rows and columns. How a cell reads:
//
//   shared, inline and formula strings  a text (rich text joined), "s"
//   numbers          an integer where the file writes one with no point or
//                    exponent and it fits 32 bits, else a float, "n"; a
//                    date-time, "d", where the cell's number format shows a
//                    date or time and the calendar holds the serial
//   booleans         "b"
//   error values     their text ("#N/A"), "e"
//   formulas         "=" and the text, shared ones moved to each cell, the
//                    cached value as above, "f"
//   styles           the name of the cell style of the cell's format,
//                    except the built-in "Normal"
//
// A cell with none of value, formula or named style is left out. Rows and
// cells without a reference follow the one before. A cell or range outside
// the model's rows and columns is Unreadable, naming the sheet and cell.
void read_worksheet(std::string_view text, std::string_view part, const WorksheetContext& context,
                    SheetContent& content);

}  // namespace tabrix::xlsx
