/*
 * Collects one string item's text by scanning to its end tag. It decodes each <t> it closes and
 * skips phonetic elements, then undoes the spreadsheet's escapes in the appended text only.
 */
#include "core/files/xlsx/rich_text.hpp"

namespace tabrix::xlsx {

void read_rich_text(XmlScanner& xml, std::string& out) {
    const std::size_t depth = xml.depth();
    const std::size_t begin = out.size();
    for (;;) {
        const XmlScanner::Event event = xml.next();
        if (event == XmlScanner::Event::end) {
            if (xml.depth() < depth) break;
            if (xml.is("t")) xml.decode(xml.raw_text(), out);
        } else if (event == XmlScanner::Event::start && (xml.is("rPh") || xml.is("phoneticPr"))) {
            xml.skip_element();
        }
    }
    if (out.find("_x", begin) == std::string::npos) return;
    // Unescaping works on a copy of the appended tail, so text already in `out`, such as earlier
    // shared strings in one buffer, is left as it was.
    std::string tail = out.substr(begin);
    unescape_spreadsheet_text(tail);
    out.resize(begin);
    out += tail;
}

}  // namespace tabrix::xlsx
