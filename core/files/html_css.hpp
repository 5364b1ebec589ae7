#pragma once

#include <cstddef>
#include <string>

#include "core/files/look/stylesheet.hpp"

namespace tabrix {

// The <style> element a stylesheet adds to a page, after the plain page's
// own: the rules of every styled page (cells in the stylesheet's fonts,
// grid lines drawn by rows and columns so that a cell's own border wins,
// sticky frozen rows and columns, link colours), the default style's rule,
// then one rule per style of the stylesheet, with only what differs from
// the default. Every style gets its rule, used or not: finding the used
// ones would take a pass over every cell, and a stylesheet holds a few. Every value is a number, a colour from an integer, a keyword or
// a CSS string (html_text.hpp): no field of a style can end a rule.
void append_styled_rules(std::string& out, const look::Stylesheet& stylesheet, std::size_t frozen_columns);

// A column width in characters as a spreadsheet lays it out with its
// default font: 7 px a digit and 5 px of padding.
double column_pixels(double characters);

// The width of the row numbers' column of a styled table, in px.
inline constexpr double kRowHeaderPixels = 56;

}  // namespace tabrix
