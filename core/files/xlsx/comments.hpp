#pragma once

#include <cstddef>
#include <span>
#include <string>

#include "core/files/xlsx/sheet_plan.hpp"

namespace tabrix::xlsx {

// The comments of a sheet take two parts: the comments themselves with their
// authors (xl/commentsN.xml), and the drawing of their boxes
// (xl/drawings/vmlDrawingN.vml), without which a spreadsheet shows none.
// `sheet` numbers the sheet from 1, to keep shape numbers apart between sheets.
std::string comments_part(std::span<const PlacedComment> comments);
std::string comment_drawing_part(std::span<const PlacedComment> comments, std::size_t sheet);

}  // namespace tabrix::xlsx
