/*
 * Writes the worksheet XML that describes a sheet's look rather than its cells: properties, view
 * and frozen panes, auto filter, hyperlinks, margins and print setup, plus absolute references.
 * Each append function adds to the given string. It writes nothing, or only defaults, when the
 * SheetDress has no look or the setting is unset (zero or empty).
 */
#include "core/files/xlsx/sheet_dress.hpp"

#include <algorithm>
#include <charconv>

#include "core/files/xlsx/xml_text.hpp"
#include "core/utils.hpp"

namespace tabrix::xlsx {
namespace {

template <class Number>
void append_value(std::string& out, std::string_view attribute, Number value) {
    char digits[32];
    out += ' ';
    out += attribute;
    out += "=\"";
    // to_chars writes the shortest text that reads back as the same value, for integers and
    // floating margins alike.
    out.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
    out += '"';
}

void append_rgb(std::string& out, std::uint32_t rgb) {
    constexpr std::string_view kHex = "0123456789ABCDEF";
    out += " rgb=\"FF";
    // Writes the alpha FF, then the low 24 bits as six hex digits: 0x1F4E79 gives rgb="FF1F4E79".
    for (int shift = 20; shift >= 0; shift -= 4) out += kHex[(rgb >> shift) & 0xF];
    out += '"';
}

void append_coordinate(std::string& out, Row row, Col column) { out += get_letter_coordinate(row, column); }

void append_absolute_cell(std::string& out, Row row, std::uint32_t column) {
    out += '$';
    const std::size_t at = out.size();
    // Makes room for the column letters, then writes them in place: row 5, column 3 gives "$C$5".
    out.resize(at + column_letters_size(static_cast<Col>(column)));
    write_column_letters(out.data() + at, static_cast<Col>(column));
    out += '$';
    out += std::to_string(row);
}

}  // namespace

bool SheetDress::has_external_links() const {
    return std::any_of(links.begin(), links.end(), [](const Hyperlink& link) { return link.external; });
}

void append_sheet_properties(std::string& out, const SheetDress& dress) {
    // <sheetPr> is written only when it would hold a tab colour or the fit-to-page flag.
    if (!dress.look || (!dress.look->tab_colour && !dress.look->fit_pages)) return;
    out += "<sheetPr>";
    if (dress.look->tab_colour) {
        out += "<tabColor";
        append_rgb(out, *dress.look->tab_colour);
        out += "/>";
    }
    if (dress.look->fit_pages) out += "<pageSetUpPr fitToPage=\"1\"/>";
    out += "</sheetPr>";
}

void append_sheet_view(std::string& out, const SheetDress& dress, bool selected) {
    const look::SheetLook* look = dress.look;
    out += "<sheetViews><sheetView";
    if (look && !look->gridlines) out += " showGridLines=\"0\"";
    if (selected) out += " tabSelected=\"1\"";
    // A zoom of 0 means unset; a set zoom is written both as the current scale and as the
    // normal-view scale.
    if (look && look->zoom != 0) {
        append_value(out, "zoomScale", look->zoom);
        append_value(out, "zoomScaleNormal", look->zoom);
    }
    out += " workbookViewId=\"0\"";
    if (!look || (look->freeze_rows == 0 && look->freeze_columns == 0)) {
        out += "/></sheetViews>";
        return;
    }
    // Only columns frozen gives topRight, only rows gives bottomLeft, both give bottomRight.
    // Freezing 1 row and 0 columns gives ySplit 1 and top-left cell A2; 2 rows and 1 column give
    // B3.
    const std::string_view pane = look->freeze_rows == 0      ? "topRight"
                                  : look->freeze_columns == 0 ? "bottomLeft"
                                                              : "bottomRight";
    out += "><pane";
    if (look->freeze_columns != 0) append_value(out, "xSplit", look->freeze_columns);
    if (look->freeze_rows != 0) append_value(out, "ySplit", look->freeze_rows);
    out += " topLeftCell=\"";
    append_coordinate(out, look->freeze_rows + 1, static_cast<Col>(look->freeze_columns + 1));
    out += "\" activePane=\"";
    out += pane;
    out += "\" state=\"frozen\"/><selection pane=\"";
    out += pane;
    out += "\"/></sheetView></sheetViews>";
}

void append_filter(std::string& out, const SheetDress& dress) {
    if (!dress.filter) return;
    out += "<autoFilter ref=\"";
    append_coordinate(out, dress.filter->first_row, static_cast<Col>(dress.filter->first_column));
    out += ':';
    append_coordinate(out, dress.filter->last_row, static_cast<Col>(dress.filter->last_column));
    out += "\"/>";
}

void append_hyperlinks(std::string& out, const SheetDress& dress) {
    if (dress.links.empty()) return;
    out += "<hyperlinks>";
    std::size_t id = dress.first_link_id;
    for (const Hyperlink& link : dress.links) {
        out += "<hyperlink ref=\"";
        append_coordinate(out, link.at.row, link.at.column);
        if (link.external) {
            // Only external links take an id, counted from first_link_id in link order: with
            // first_link_id 3, links external, internal, external get rId3, a location, then rId4.
            out += "\" r:id=\"rId" + std::to_string(id++) + "\"/>";
        } else {
            out += "\" location=\"";
            // The location is written escaped as attribute text.
            append_attribute(out, link.target);
            out += "\"/>";
        }
    }
    out += "</hyperlinks>";
}

void append_page(std::string& out, const SheetDress& dress) {
    // Margins are always written, with defaults when the look sets none, and header and footer
    // fixed at 0.3.
    const look::Margins margins = dress.look && dress.look->margins ? *dress.look->margins : look::Margins();
    out += "<pageMargins";
    for (const auto& [name, value] : {std::pair{"left", margins.left}, {"right", margins.right},
                                      {"top", margins.top}, {"bottom", margins.bottom}}) {
        append_value(out, name, value);
    }
    out += " header=\"0.3\" footer=\"0.3\"/>";
    // pageSetup is left out unless the look has some print setting, and within it each unset one
    // (paper size 0, orientation unset) is omitted.
    if (!dress.look || !dress.look->has_print_setup()) return;
    const look::SheetLook& look = *dress.look;
    out += "<pageSetup";
    if (look.paper_size != 0) append_value(out, "paperSize", look.paper_size);
    if (look.fit_pages) {
        append_value(out, "fitToWidth", look.fit_pages->first);
        append_value(out, "fitToHeight", look.fit_pages->second);
    }
    if (look.orientation != look::Orientation::unset) {
        out += look.orientation == look::Orientation::landscape ? " orientation=\"landscape\""
                                                                : " orientation=\"portrait\"";
    }
    out += "/>";
}

// Both corners are absolute, as in "$A$1:$C$5".
std::string absolute_range(const look::CellRange& range) {
    std::string out;
    append_absolute_cell(out, range.first_row, range.first_column);
    out += ':';
    append_absolute_cell(out, range.last_row, range.last_column);
    return out;
}

// Whole rows as an absolute reference: 1 and 2 give "$1:$2".
std::string absolute_rows(std::uint32_t first, std::uint32_t last) {
    std::string out = "$";
    out += std::to_string(first);
    out += ":$";
    out += std::to_string(last);
    return out;
}

}  // namespace tabrix::xlsx
