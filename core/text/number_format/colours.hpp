#pragma once

#include <optional>
#include <string_view>

#include "core/text/number_format/section.hpp"

namespace tabrix::number_format {

// [Red] and the seven other colour names, in any letter case.
std::optional<FormatColour> named_colour(std::string_view name);
// [ColorN]: N from 1 to 56 in Excel's default palette.
std::optional<FormatColour> palette_colour(unsigned number);

}  // namespace tabrix::number_format
