/*
 * Builds the two XML parts for a sheet's comments as strings. The comments part lists each
 * distinct author once and points to them by index. The VML drawing gives each comment a hidden
 * note box anchored beside its cell. Both walk the comments in the same order, and the sheet
 * number keeps the drawing's shape ids apart across sheets.
 */
#include "core/files/xlsx/comments.hpp"

#include <algorithm>
#include <vector>

#include "core/files/xlsx/xml_text.hpp"
#include "core/utils.hpp"

namespace tabrix::xlsx {

std::string comments_part(std::span<const PlacedComment> comments) {
    std::vector<std::string_view> authors;
    std::vector<std::size_t> author_of;
    for (const PlacedComment& comment : comments) {
        const auto found = std::find(authors.begin(), authors.end(), comment.author);
        // The index is the author's place in first-seen order; for a new author, end() minus
        // begin() equals authors.size(), the slot the push_back below fills. Authors x, y, x get
        // ids 0, 1, 0.
        author_of.push_back(static_cast<std::size_t>(found - authors.begin()));
        if (found == authors.end()) authors.push_back(comment.author);
    }
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<comments xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><authors>";
    for (const std::string_view author : authors) {
        out += "<author>";
        append_text(out, author);
        out += "</author>";
    }
    out += "</authors><commentList>";
    for (std::size_t i = 0; i < comments.size(); ++i) {
        // The ref is written in A1 form, and authorId is the index found above; author_of runs
        // parallel to comments.
        out += "<comment ref=\"" + get_letter_coordinate(comments[i].at.row, comments[i].at.column) +
               "\" authorId=\"" + std::to_string(author_of[i]) + "\"><text><t xml:space=\"preserve\">";
        append_text(out, comments[i].text);
        out += "</t></text></comment>";
    }
    out += "</commentList></comments>";
    return out;
}

std::string comment_drawing_part(std::span<const PlacedComment> comments, std::size_t sheet) {
    // Shapes are numbered from 1024 times the drawing's number, as spreadsheets do.
    const std::string block = std::to_string(sheet);
    std::string out =
        "<xml xmlns:v=\"urn:schemas-microsoft-com:vml\" xmlns:o=\"urn:schemas-microsoft-com:office:office\" "
        "xmlns:x=\"urn:schemas-microsoft-com:office:excel\">"
        "<o:shapelayout v:ext=\"edit\"><o:idmap v:ext=\"edit\" data=\"" + block + "\"/></o:shapelayout>"
        "<v:shapetype id=\"_x0000_t202\" coordsize=\"21600,21600\" o:spt=\"202\" "
        "path=\"m,l,21600r21600,l21600,xe\"><v:stroke joinstyle=\"miter\"/>"
        "<v:path gradientshapeok=\"t\" o:connecttype=\"rect\"/></v:shapetype>";
    // Pre-incremented below, so sheet 2's shapes are _x0000_s2049, 2050 and onward.
    std::size_t shape = sheet * 1024;
    for (const PlacedComment& comment : comments) {
        // The box sits to the right of its cell, as a spreadsheet places a new note.
        const std::uint64_t row = comment.at.row - 1;
        const std::uint64_t column = comment.at.column - 1;
        // The box's top sits one row above the cell, except on the first row. A comment at C5 has
        // row 4, column 2 and top 3, giving the anchor "3, 15, 3, 10, 5, 15, 7, 4".
        const std::uint64_t top = row == 0 ? 0 : row - 1;
        const std::string anchor = std::to_string(column + 1) + ", 15, " + std::to_string(top) + ", 10, " +
                                   std::to_string(column + 3) + ", 15, " + std::to_string(top + 4) + ", 4";
        out += "<v:shape id=\"_x0000_s" + std::to_string(++shape) +
               "\" type=\"#_x0000_t202\" style=\"position:absolute;margin-left:59.25pt;margin-top:1.5pt;"
               "width:108pt;height:59.25pt;z-index:1;visibility:hidden\" fillcolor=\"#ffffe1\" "
               "o:insetmode=\"auto\"><v:fill color2=\"#ffffe1\"/><v:shadow on=\"t\" color=\"black\" "
               "obscured=\"t\"/><v:path o:connecttype=\"none\"/><v:textbox style=\"mso-direction-alt:auto\">"
               "<div style=\"text-align:left\"></div></v:textbox><x:ClientData ObjectType=\"Note\">"
               "<x:MoveWithCells/><x:SizeWithCells/><x:Anchor>" + anchor +
               "</x:Anchor><x:AutoFill>False</x:AutoFill><x:Row>" + std::to_string(row) + "</x:Row><x:Column>" +
               std::to_string(column) + "</x:Column></x:ClientData></v:shape>";
    }
    out += "</xml>";
    return out;
}

}  // namespace tabrix::xlsx
