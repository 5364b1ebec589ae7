#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tabrix::xlsx {

// A shared formula as one of the cells it covers reads it: the text its
// first cell holds, with every relative row moved by `rows` and every
// relative column by `columns` (those after a '$' stay). Cell references,
// column ranges ("A:C") and row ranges ("2:5") move; texts in quotes,
// quoted sheet names, function names and names of the workbook do not. A
// reference moved off the grid becomes #REF!, as a spreadsheet shows it.
std::string shift_formula(std::string_view formula, std::int64_t rows, std::int64_t columns);

}  // namespace tabrix::xlsx
