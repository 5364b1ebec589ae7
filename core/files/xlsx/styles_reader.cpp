/*
 * Reads from xl/styles.xml only what a cell's style index needs: whether its number format shows a
 * date, and its named cell style. A first pass collects custom number formats, every cellXfs entry
 * in raw form and the named cellStyles by xfId. A second pass resolves each raw entry, so the
 * result does not depend on the order of the sections.
 */
#include "core/files/xlsx/styles_reader.hpp"

#include <charconv>
#include <optional>

#include <boost/unordered/unordered_flat_map.hpp>

#include "core/files/xlsx/date_formats.hpp"
#include "core/files/xlsx/xml_scanner.hpp"
#include "core/utils.hpp"

namespace tabrix::xlsx {
namespace {

std::optional<std::uint32_t> number(std::optional<std::string_view> text) {
    if (!text) return std::nullopt;
    std::uint32_t value = 0;
    // The whole text must be an unsigned decimal, so "12a", "-1", an empty text and values beyond
    // uint32 all give nullopt.
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
    if (error != std::errc() || end != text->data() + text->size()) return std::nullopt;
    return value;
}

// Cell formats and cell styles never number past what a spreadsheet makes.
constexpr std::uint32_t kMostFormats = 1 << 20;

}  // namespace

CellFormats::CellFormats(std::string_view text, std::string_view part) {
    XmlScanner xml(text, part);
    boost::unordered_flat_map<std::uint32_t, bool> custom_date;
    struct Raw {
        std::uint32_t number_format;
        std::uint32_t style_format;
    };
    std::vector<Raw> raw;
    boost::unordered_flat_map<std::uint32_t, std::int32_t> style_of_format;
    std::string_view section;
    std::string decoded;
    for (XmlScanner::Event event; (event = xml.next()) != XmlScanner::Event::done;) {
        if (event != XmlScanner::Event::start) continue;
        // Elements at depth 2 name the section that the depth-3 elements under them belong to.
        if (xml.depth() == 2) {
            section = xml.name();
            continue;
        }
        if (xml.depth() != 3) continue;
        if (section == "numFmts" && xml.is("numFmt")) {
            const auto id = number(xml.attribute("numFmtId"));
            decoded.clear();
            xml.decode(xml.attribute("formatCode").value_or(""), decoded);
            if (id) custom_date[*id] = is_date_format(*id, decoded);
        } else if (section == "cellXfs" && xml.is("xf")) {
            if (raw.size() >= kMostFormats) xml.fail_here("more cell formats than a spreadsheet holds");
            // An entry's position in raw is the `s` a cell uses for it; a missing numFmtId or xfId
            // counts as 0.
            raw.push_back({number(xml.attribute("numFmtId")).value_or(0), number(xml.attribute("xfId")).value_or(0)});
        } else if (section == "cellStyles" && xml.is("cellStyle")) {
            const auto format = number(xml.attribute("xfId"));
            decoded.clear();
            xml.decode(xml.attribute("name").value_or(""), decoded);
            // The built-in Normal, nameless styles and names that upper_equals matches to "NORMAL"
            // are skipped. A later style for an xfId that already has a name is skipped too, so
            // the first name for each xfId wins.
            if (!format || xml.attribute("builtinId") == std::string_view("0") || decoded.empty() ||
                upper_equals(decoded, "NORMAL") || style_of_format.contains(*format)) {
                continue;
            }
            style_of_format.emplace(*format, static_cast<std::int32_t>(names_.size()));
            names_.push_back(decoded);
        }
    }
    formats_.reserve(raw.size());
    for (const Raw& format : raw) {
        const auto custom = custom_date.find(format.number_format);
        // A custom code decides over the id's built-in meaning, and any other id is judged by the
        // id alone.
        const bool date = custom != custom_date.end() ? custom->second : is_date_format(format.number_format, {});
        const auto style = style_of_format.find(format.style_format);
        // -1 marks an entry whose style format has no kept name, and style_name turns it into an
        // empty view.
        formats_.push_back({date, style == style_of_format.end() ? -1 : style->second});
    }
}

}  // namespace tabrix::xlsx
