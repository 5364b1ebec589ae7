#pragma once

#include <cstdint>
#include <string_view>

namespace tabrix::xlsx {

// Whether a cell format's number format shows a date or a time, so that the
// number it holds is read as a date-time: the built-in formats 14 to 22 and
// 45 to 47, and any format code with a d, m, y, h or s (either case) outside
// quoted text, brackets (colours, conditions, locales) and escaped
// characters. Elapsed times ("[h]:mm") count, by their minutes or seconds.
bool is_date_format(std::uint32_t id, std::string_view code);

}  // namespace tabrix::xlsx
