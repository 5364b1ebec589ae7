#pragma once

#include <string>
#include <string_view>

namespace tabrix::xlsx {

// Text as the parts of a workbook carry it. XML cannot hold most control
// characters at all, not even as character references, so they take the
// spreadsheet's own escape `_xHHHH_`; a text that holds such a sequence
// literally has its underscore escaped (`_x005F_`), so that it reads back as
// written. U+FFFE and U+FFFF, also refused by XML, are escaped the same way.

// Element content: '&', '<' and '>' as entities, a carriage return as a
// character reference (a parser would turn a raw one into a line feed).
void append_text(std::string& out, std::string_view text);

// An attribute value in double quotes: also '"', tab and line feed as
// character references, so that they survive attribute normalisation.
void append_attribute(std::string& out, std::string_view text);

// Whether an element holding `text` needs xml:space="preserve" to keep its
// white space: white space at either end, or a line break or tab inside.
bool needs_preserve(std::string_view text);

}  // namespace tabrix::xlsx
