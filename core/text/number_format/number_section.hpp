#pragma once

#include <string>

#include "core/text/number_format/section.hpp"

namespace tabrix::number_format {

// Appends `value` (zero or more: the caller shows the sign) through a
// section of kind number, scientific, fraction or general.
void append_number(std::string& out, const Section& section, double value);

}  // namespace tabrix::number_format
