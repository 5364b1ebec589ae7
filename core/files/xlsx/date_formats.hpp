#pragma once

#include <cstdint>
#include <string_view>

namespace tabrix::xlsx {

// Whether a cell format's number format shows a date or a time, so that the
// number it holds is read as a date-time: its code, or when it has none the
// built-in format `id`, as the number format engine reads it. A code the
// engine refuses is not a date.
bool is_date_format(std::uint32_t id, std::string_view code);

}  // namespace tabrix::xlsx
