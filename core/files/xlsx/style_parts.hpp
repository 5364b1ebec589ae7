#pragma once

#include <string>
#include <vector>

#include "core/files/look/stylesheet.hpp"

namespace tabrix::xlsx {

// xl/styles.xml for styles that have a look: `names[i]` is the cell style
// of index i (0 is Normal) and `looks[i]` its look. Number formats, fonts,
// fills and borders are each written once however many styles share them.
// Each style gets its cell style format and two cell formats, as Styles
// numbers them: 2i for plain values with the style's number format, 2i+1
// for date-times, with the stylesheet's date-time format where the style's
// is General.
std::string styled_part(const look::Stylesheet& sheet, const std::vector<std::string>& names,
                        const std::vector<const look::Style*>& looks);

}  // namespace tabrix::xlsx
