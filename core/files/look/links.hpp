#pragma once

#include <string_view>

namespace tabrix::look {

// What the text of a cell with a link style links to, as every writer
// decides it: an external URL only for http, https and mailto (any letter
// case), so that a crafted text never becomes a script or data link; a place
// in the book for a reference such as Summary!A1, 'My sheet'!$B$2 or
// Data!A1:C9; otherwise nothing, and the text stays text.
enum class LinkKind { none, external, in_book };

LinkKind link_kind(std::string_view text);

}  // namespace tabrix::look
