#pragma once

#include <cstdint>
#include <string_view>

#include "core/structs/coordinate.hpp"

namespace tabrix {

// The HTML and CSV writers lay a sheet out position by position from A1,
// empty or not, so that one far cell makes a file of millions of empty ones
// (a cell at XFD1048576 is 17 billion CSV fields). Each refuses, before
// writing a byte, a sheet whose rectangle of `rows` by `columns` holds more
// positions than its caller's limit: throws Unwritable naming the sheet, the
// rectangle and the limit.
void check_shown_area(std::string_view sheet, Row rows, Col columns, std::uint64_t max_cells);

}  // namespace tabrix
