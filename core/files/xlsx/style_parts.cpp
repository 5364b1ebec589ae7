/*
 * Builds xl/styles.xml from a stylesheet's looks. styled_part goes through the styles in index
 * order. For each one, append_format writes a cell style format and two cell formats into strings,
 * while a shared Tables collects each distinct number format, font, fill and border they point to.
 * The tables are written only after all formats are built, so each id inside an xf is the position
 * its entry takes in the written table.
 */
#include "core/files/xlsx/style_parts.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>

#include "core/files/xlsx/xml_text.hpp"
#include "core/text/number_format.hpp"

namespace tabrix::xlsx {
namespace {

// Where a file's own number formats start; those below are built in and
// written by their ids alone.
constexpr std::uint32_t kFirstCustomFormat = 164;
constexpr std::string_view kGeneral = "General";

// The index of `value` in `table`, added at the end when it is new.
template <class T>
std::uint32_t index_in(std::vector<T>& table, const T& value) {
    // This is a linear search by operator==. An equal entry gives its index back, and a new value
    // takes the next index, so ids follow the order of first use.
    const auto found = std::find(table.begin(), table.end(), value);
    if (found != table.end()) return static_cast<std::uint32_t>(found - table.begin());
    table.push_back(value);
    return static_cast<std::uint32_t>(table.size() - 1);
}

void append_number(std::string& out, double value) {
    char digits[32];
    // to_chars with no format gives the shortest text that reads back as the same double, so a
    // size of 11 writes "11" and 10.5 writes "10.5".
    out.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

void append_rgb(std::string& out, std::uint32_t rgb) {
    constexpr std::string_view kHex = "0123456789ABCDEF";
    out += "rgb=\"FF";
    // Six hex digits, from bit 23 down to bit 0, follow the fixed FF, so 0x1F2E3D writes
    // rgb="FF1F2E3D"; bits above 23 are dropped.
    for (int shift = 20; shift >= 0; shift -= 4) out += kHex[(rgb >> shift) & 0xF];
    out += '"';
}

void append_font(std::string& out, const look::Font& font) {
    out += "<font>";
    if (font.bold) out += "<b/>";
    if (font.italic) out += "<i/>";
    if (font.strike) out += "<strike/>";
    if (font.underline) out += "<u/>";
    out += "<sz val=\"";
    append_number(out, font.size);
    out += "\"/>";
    if (font.colour) {
        out += "<color ";
        append_rgb(out, *font.colour);
        out += "/>";
    }
    out += "<name val=\"";
    append_attribute(out, font.family);
    out += "\"/><family val=\"2\"/></font>";
}

void append_fill(std::string& out, look::Colour fill) {
    if (!fill) {
        out += "<fill><patternFill patternType=\"none\"/></fill>";
        return;
    }
    out += "<fill><patternFill patternType=\"solid\"><fgColor ";
    append_rgb(out, *fill);
    out += "/><bgColor indexed=\"64\"/></patternFill></fill>";
}

// The array is indexed by the BorderKind value, so its entries must stay in that enum's order;
// none returns before the lookup.
constexpr std::array<std::string_view, 7> kBorderKinds = {"", "thin", "medium", "thick", "dashed", "dotted", "double"};

void append_side(std::string& out, std::string_view element, const look::BorderSide& side) {
    out += '<';
    out += element;
    // A side that is not set still writes its element, empty, so every border keeps all four sides
    // in order.
    if (side.kind == look::BorderKind::none) {
        out += "/>";
        return;
    }
    out += " style=\"";
    out += kBorderKinds[static_cast<std::size_t>(side.kind)];
    out += "\">";
    if (side.colour) {
        out += "<color ";
        append_rgb(out, *side.colour);
        out += "/>";
    } else {
        out += "<color auto=\"1\"/>";
    }
    out += "</";
    out += element;
    out += '>';
}

void append_border(std::string& out, const look::Borders& borders) {
    out += "<border>";
    append_side(out, "left", borders.left);
    append_side(out, "right", borders.right);
    append_side(out, "top", borders.top);
    append_side(out, "bottom", borders.bottom);
    out += "<diagonal/></border>";
}

// Like kBorderKinds, these arrays are indexed by the enum values and must follow the order of
// look::Horizontal and look::Vertical.
constexpr std::array<std::string_view, 7> kHorizontal = {"", "general", "left", "center", "right", "fill", "justify"};
constexpr std::array<std::string_view, 4> kVertical = {"", "top", "center", "bottom"};

void append_alignment(std::string& out, const look::Alignment& alignment) {
    out += "<alignment";
    if (alignment.horizontal != look::Horizontal::none) {
        out += " horizontal=\"";
        out += kHorizontal[static_cast<std::size_t>(alignment.horizontal)];
        out += '"';
    }
    if (alignment.vertical != look::Vertical::none) {
        out += " vertical=\"";
        out += kVertical[static_cast<std::size_t>(alignment.vertical)];
        out += '"';
    }
    if (alignment.wrap) out += " wrapText=\"1\"";
    if (alignment.indent != 0) out += " indent=\"" + std::to_string(alignment.indent) + "\"";
    out += "/>";
}

// The tables the formats point into, filled as the formats are made.
struct Tables {
    std::vector<std::string> number_formats;  // the file's own, from kFirstCustomFormat
    std::vector<look::Font> fonts;
    // Ids 0 and 1 are the two fixed fills, both stored as empty colours, so a style's own colours
    // start at id 2.
    std::vector<look::Colour> fills{look::Colour(), look::Colour()};  // none and gray125, as a spreadsheet wants
    std::vector<look::Borders> borders{look::Borders()};

    std::uint32_t number_format(std::string_view code) {
        // Built-in codes are written by id alone and never enter the table. The first other code
        // gets 164, and the next distinct code gets 165.
        if (const auto builtin = builtin_number_format_id(code)) return *builtin;
        return kFirstCustomFormat + index_in(number_formats, std::string(code));
    }
    std::uint32_t fill(look::Colour colour) {
        if (!colour) return 0;
        // The search starts at 2, so the two fixed entries, which are empty colours, are never
        // matched. The first colour met gets id 2 and the next distinct one gets id 3.
        const auto found = std::find(fills.begin() + 2, fills.end(), colour);
        if (found != fills.end()) return static_cast<std::uint32_t>(found - fills.begin());
        fills.push_back(colour);
        return static_cast<std::uint32_t>(fills.size() - 1);
    }
};

// One <xf>: of a cell style (`style` none) or of a cell format.
void append_format(std::string& out, Tables& tables, const look::Style& look, std::string_view number_format,
                   const std::string* style) {
    // Each lookup may add to the shared tables, so the order in which styles are formatted fixes
    // the ids.
    out += "<xf numFmtId=\"" + std::to_string(tables.number_format(number_format)) + "\" fontId=\"" +
           std::to_string(index_in(tables.fonts, look.font)) + "\" fillId=\"" +
           std::to_string(tables.fill(look.fill)) + "\" borderId=\"" +
           std::to_string(index_in(tables.borders, look.borders)) + "\"";
    if (style) out += " xfId=\"" + *style + "\"";
    out += " applyNumberFormat=\"1\" applyFont=\"1\" applyFill=\"1\" applyBorder=\"1\" applyAlignment=\"1\"";
    // With the default alignment the xf closes at once, and no alignment element is written.
    if (look.alignment.is_default()) {
        out += "/>";
        return;
    }
    out += '>';
    append_alignment(out, look.alignment);
    out += "</xf>";
}

}  // namespace

std::string styled_part(const look::Stylesheet& sheet, const std::vector<std::string>& names,
                        const std::vector<const look::Style*>& looks) {
    Tables tables;
    std::string style_formats;
    std::string cell_formats;
    // looks is read in step with names, so it must hold at least names.size() entries.
    for (std::size_t i = 0; i < names.size(); ++i) {
        const look::Style& look = *looks[i];
        const std::string style = std::to_string(i);
        // Style i writes cellStyleXfs entry i and cellXfs entries 2i and 2i+1, which is the
        // numbering Styles::format relies on.
        append_format(style_formats, tables, look, look.number_format, nullptr);
        append_format(cell_formats, tables, look, look.number_format, &style);
        // Only a style whose format is General takes the stylesheet's date-time format for entry
        // 2i+1. A style with its own format, such as "0.00", uses that format for both entries.
        const std::string_view datetime =
            look.number_format == kGeneral ? std::string_view(sheet.datetime_format) : look.number_format;
        append_format(cell_formats, tables, look, datetime, &style);
    }

    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
    if (!tables.number_formats.empty()) {
        out += "<numFmts count=\"" + std::to_string(tables.number_formats.size()) + "\">";
        for (std::size_t i = 0; i < tables.number_formats.size(); ++i) {
            out += "<numFmt numFmtId=\"" + std::to_string(kFirstCustomFormat + i) + "\" formatCode=\"";
            append_attribute(out, tables.number_formats[i]);
            out += "\"/>";
        }
        out += "</numFmts>";
    }
    out += "<fonts count=\"" + std::to_string(tables.fonts.size()) + "\">";
    for (const look::Font& font : tables.fonts) append_font(out, font);
    out += "</fonts><fills count=\"" + std::to_string(tables.fills.size()) + "\">";
    // The two fixed fills are written by hand first, then the stored colours from id 2 in the
    // order they were met.
    append_fill(out, look::Colour());
    out += "<fill><patternFill patternType=\"gray125\"/></fill>";
    for (std::size_t i = 2; i < tables.fills.size(); ++i) append_fill(out, tables.fills[i]);
    out += "</fills><borders count=\"" + std::to_string(tables.borders.size()) + "\">";
    for (const look::Borders& borders : tables.borders) append_border(out, borders);
    out += "</borders><cellStyleXfs count=\"" + std::to_string(names.size()) + "\">" + style_formats;
    out += "</cellStyleXfs><cellXfs count=\"" + std::to_string(2 * names.size()) + "\">" + cell_formats;
    out += "</cellXfs><cellStyles count=\"" + std::to_string(names.size()) + "\">";
    // Index 0 is always written as the built-in Normal, whatever names[0] holds.
    out += "<cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/>";
    for (std::size_t i = 1; i < names.size(); ++i) {
        out += "<cellStyle name=\"";
        append_attribute(out, names[i]);
        out += "\" xfId=\"" + std::to_string(i) + "\"/>";
    }
    out += "</cellStyles><dxfs count=\"0\"/><tableStyles count=\"0\"/></styleSheet>";
    return out;
}

}  // namespace tabrix::xlsx
