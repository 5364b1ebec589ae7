#pragma once

#include <cstdint>

#include "core/structs/cell.hpp"

namespace tabrix {

// Values given with their type (a bulk put of rows or of an Arrow table),
// never inferred from a text, and never silently rounded: a whole number is
// an integer when it fits the model's 32 bits, else a number when a float
// holds it exactly, else the text of its digits.
CellValue whole_number_value(std::int64_t value);
CellValue whole_number_value(std::uint64_t value);

// A decimal of `unscaled` / 10^scale (a negative scale multiplies): a number
// when a float holds it exactly, else its positional text ("-12.50").
CellValue decimal_value(__int128 unscaled, int scale);

}  // namespace tabrix
