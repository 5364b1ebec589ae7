#pragma once

#include <string_view>
#include <vector>

#include "core/errors.hpp"
#include "core/text/number_format/section.hpp"

namespace tabrix::number_format {

// The sections of a code, each compiled into tokens and the counts the
// formatters need; or a message naming the offset of what does not parse.
Result<std::vector<Section>> parse_sections(std::string_view code);

}  // namespace tabrix::number_format
