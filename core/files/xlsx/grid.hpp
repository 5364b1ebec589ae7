#pragma once

#include <string>

#include "core/structs/coordinate.hpp"

namespace tabrix::xlsx {

// The rows and columns a spreadsheet has.
inline constexpr Row kLastRow = 1048576;
inline constexpr Col kLastColumn = 16384;

inline bool in_grid(Row row, Col column) { return row >= 1 && row <= kLastRow && column >= 1 && column <= kLastColumn; }

// "row 0, column 3": how a message names a place, in the model's numbers.
std::string place(Row row, Col column);

}  // namespace tabrix::xlsx
