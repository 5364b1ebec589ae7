#pragma once

#include <string>

#include "core/files/xlsx/xml_scanner.hpp"

namespace tabrix::xlsx {

// The text of a string item whose start tag the scanner is on (<si>, <is>,
// a comment's <text>): its <t>, or its runs' <t>s joined, phonetic runs
// left out, the spreadsheet's escapes undone. Appended to `out`; the
// scanner ends on the item's end tag.
void read_rich_text(XmlScanner& xml, std::string& out);

}  // namespace tabrix::xlsx
