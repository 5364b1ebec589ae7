/*
 * Gives each distinct style text in a book a cell style index and writes xl/styles.xml for those
 * styles. The constructor places Normal at index 0. add records each new text in index_ and
 * names_, and, when there is a stylesheet, also adds its look to looks_ so the two vectors stay
 * parallel. part either hands off to styled_part or writes a fixed plain set of formats. Both
 * follow the 2i and 2i+1 numbering that format computes.
 */
#include "core/files/xlsx/styles.hpp"

#include "core/files/xlsx/style_parts.hpp"
#include "core/files/xlsx/xml_text.hpp"

namespace tabrix::xlsx {
namespace {

constexpr std::size_t kStyleNameUnits = 255;
constexpr std::string_view kNormal = "Normal";

bool names_normal(std::string_view text) {
    if (text.empty()) return true;
    if (text.size() != kNormal.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] + 32) : text[i];
        // `| 0x20` lowers the capital of "Normal" and leaves its small letters alone, so any
        // casing of "normal" in `text` matches.
        if (c != static_cast<char>(kNormal[i] | 0x20)) return false;
    }
    return true;
}

}  // namespace

Styles::Styles(const look::Stylesheet* look)
    : unique_(kStyleNameUnits, {kNormal}), names_{std::string(kNormal)}, look_(look) {
    // Normal's look is the stylesheet's default style, kept at index 0 like its name.
    if (look_) looks_.push_back(&look_->default_style);
}

void Styles::add(std::string_view text) {
    // The empty text, any casing of Normal and texts already seen add nothing, so each text keeps
    // the index from its first add.
    if (names_normal(text) || index_.contains(text)) return;
    index_.emplace(std::string(text), static_cast<std::uint32_t>(names_.size()));
    // The index is keyed by the text as given, while names_ stores what unique_.take returns for
    // it.
    names_.push_back(unique_.take(text));
    if (look_) {
        const look::Style* style = look_->style(text);
        // A text the stylesheet does not define takes the default style.
        looks_.push_back(style ? style : &look_->default_style);
    }
}

std::string Styles::part() const {
    if (look_) return styled_part(*look_, names_, looks_);
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
        "<numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"yyyy-mm-dd hh:mm:ss\"/></numFmts>"
        "<fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/></font></fonts>"
        "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
        "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
        "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>";
    const std::string count = std::to_string(names_.size());
    out += "<cellStyleXfs count=\"" + count + "\">";
    for (std::size_t i = 0; i < names_.size(); ++i) out += "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/>";
    out += "</cellStyleXfs><cellXfs count=\"" + std::to_string(2 * names_.size()) + "\">";
    for (std::size_t i = 0; i < names_.size(); ++i) {
        const std::string style = std::to_string(i);
        out += "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"" + style + "\"/>";
        // The odd entry of each pair uses format 164, the date-time code declared above, so cells
        // with every style show dates alike.
        out += "<xf numFmtId=\"164\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"" + style +
               "\" applyNumberFormat=\"1\"/>";
    }
    out += "</cellXfs><cellStyles count=\"" + count + "\">";
    out += "<cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/>";
    for (std::size_t i = 1; i < names_.size(); ++i) {
        out += "<cellStyle name=\"";
        append_attribute(out, names_[i]);
        out += "\" xfId=\"" + std::to_string(i) + "\"/>";
    }
    out += "</cellStyles><dxfs count=\"0\"/><tableStyles count=\"0\"/></styleSheet>";
    return out;
}

}  // namespace tabrix::xlsx
