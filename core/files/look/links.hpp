#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/structs/coordinate.hpp"

namespace tabrix::look {

// What the text of a cell with a link style links to, as every writer
// decides it: an external URL only for http, https and mailto (any letter
// case), so that a crafted text never becomes a script or data link; a place
// in the book for a reference such as Summary!A1, 'My sheet'!$B$2 or
// Data!A1:C9; otherwise nothing, and the text stays text.
enum class LinkKind { none, external, in_book };

LinkKind link_kind(std::string_view text);

// Where a reference into the book leads: the sheet's name as it is (quotes
// undone) and the first cell it names. None for a text that is no such
// reference.
struct BookPlace {
    std::string sheet;
    Coordinate cell;
};
std::optional<BookPlace> book_place(std::string_view text);

}  // namespace tabrix::look
