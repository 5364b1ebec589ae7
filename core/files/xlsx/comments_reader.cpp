/*
 * Reads a comments part as a stream of XML events. Author names are collected in document order.
 * Each comment takes its author by authorId as an index into those names, its cell from the first
 * corner of its ref, and its text from its rich-text runs.
 */
#include "core/files/xlsx/comments_reader.hpp"

#include <charconv>
#include <limits>

#include "core/files/xlsx/cell_reference.hpp"
#include "core/files/xlsx/rich_text.hpp"
#include "core/files/xlsx/unreadable.hpp"

namespace tabrix::xlsx {

std::vector<Shared<Comment>> read_comments(std::string_view text, std::string_view part,
                                           std::string_view sheet_name) {
    using Event = XmlScanner::Event;
    XmlScanner xml(text, part);
    std::vector<std::string> authors;
    std::vector<Shared<Comment>> comments;
    for (Event event; (event = xml.next()) != Event::done;) {
        if (event != Event::start) continue;
        // Depth 3 is an author under authors under comments; each name's position in this list is
        // the id that comments use.
        if (xml.is("author") && xml.depth() == 3) {
            if (xml.next() != Event::end) xml.fail_here("an element inside an author's name");
            std::string& author = authors.emplace_back();
            xml.decode(xml.raw_text(), author);
            unescape_spreadsheet_text(author);
        } else if (xml.is("comment") && xml.depth() == 3) {
            const std::string_view reference = xml.attribute("ref").value_or("");
            const auto at = read_range_reference(reference);
            if (!at) xml.fail_here("a comment without a cell reference");
            // Only the first corner is checked and kept, so a ref of "B2:C3" places the comment at
            // B2.
            if (at->first.row > std::numeric_limits<Row>::max() || at->first.column > std::numeric_limits<Col>::max()) {
                unreadable("sheet '" + std::string(sheet_name) + "': the comment at " + std::string(reference) +
                           " lies outside the rows and columns a book holds");
            }
            std::size_t author = 0;
            const std::string_view id = xml.attribute("authorId").value_or("0");
            // A missing or non-numeric authorId leaves 0; an id past the list gives an empty
            // author name below.
            std::from_chars(id.data(), id.data() + id.size(), author);
            std::string body;
            // Runs until the end event at depth 2, which is this comment's own closing tag; each
            // text element inside adds its runs to body, and other elements are skipped whole.
            for (Event inner; (inner = xml.next()) != Event::end || xml.depth() > 2;) {
                if (inner != Event::start) continue;
                if (xml.is("text")) {
                    read_rich_text(xml, body);
                } else {
                    xml.skip_element();
                }
            }
            const Coordinate place{static_cast<Row>(at->first.row), static_cast<Col>(at->first.column)};
            comments.push_back(Shared<Comment>::make(place, std::move(body),
                                                     author < authors.size() ? authors[author] : std::string()));
        }
    }
    return comments;
}

}  // namespace tabrix::xlsx
