/*
 * Writes the package parts that tie a book together: the content types, the root and workbook
 * relationships, the workbook, each sheet's relationships and the paths of each sheet's parts. All
 * of them are built from the same ListedSheet list. Entry i of the list is number i+1 in every
 * path, sheetId, rId and content override, so callers must pass one list for the ids to agree.
 */
#include "core/files/xlsx/workbook_parts.hpp"

#include "core/files/xlsx/xml_text.hpp"

namespace tabrix::xlsx {
namespace {

constexpr std::string_view kXmlDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
constexpr std::string_view kPackageRelationships = "http://schemas.openxmlformats.org/package/2006/relationships";
constexpr std::string_view kDocumentRelationships =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr std::string_view kContentType = "application/vnd.openxmlformats-officedocument.spreadsheetml.";

std::string relationship(std::size_t id, std::string_view type, std::string_view target) {
    // The target is written without escaping, so only paths built here pass through this function.
    return "<Relationship Id=\"rId" + std::to_string(id) + "\" Type=\"" + std::string(kDocumentRelationships) +
           "/" + std::string(type) + "\" Target=\"" + std::string(target) + "\"/>";
}

// A sheet's name as a formula refers to it: quoted, its quotes doubled.
std::string quoted_sheet(std::string_view name) {
    // Every name is quoted, even a plain one, with its quotes doubled: O'Brien becomes
    // 'O''Brien'!.
    std::string out = "'";
    for (const char c : name) {
        out += c;
        if (c == '\'') out += '\'';
    }
    return out + "'!";
}

void append_defined_name(std::string& out, std::string_view name, std::size_t sheet, bool hidden,
                         const std::string& formula) {
    out += "<definedName name=\"";
    out += name;
    // localSheetId is the sheet's zero-based position in the list, unlike the one-based sheetId.
    out += "\" localSheetId=\"" + std::to_string(sheet) + "\"";
    if (hidden) out += " hidden=\"1\"";
    out += '>';
    append_text(out, formula);
    out += "</definedName>";
}

std::string relationships(std::string_view body) {
    return std::string(kXmlDeclaration) + "<Relationships xmlns=\"" + std::string(kPackageRelationships) + "\">" +
           std::string(body) + "</Relationships>";
}

std::string override_part(std::string_view path, std::string_view type) {
    return "<Override PartName=\"/" + std::string(path) + "\" ContentType=\"" + std::string(kContentType) +
           std::string(type) + "\"/>";
}

}  // namespace

std::string worksheet_path(std::size_t number) { return "xl/worksheets/sheet" + std::to_string(number) + ".xml"; }
std::string sheet_relationships_path(std::size_t number) {
    return "xl/worksheets/_rels/sheet" + std::to_string(number) + ".xml.rels";
}
std::string comments_path(std::size_t number) { return "xl/comments" + std::to_string(number) + ".xml"; }
std::string comment_drawing_path(std::size_t number) {
    return "xl/drawings/vmlDrawing" + std::to_string(number) + ".vml";
}

std::string content_types_part(const std::vector<ListedSheet>& sheets) {
    std::string out(kXmlDeclaration);
    out += "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
           "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
           "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
           "<Default Extension=\"vml\" ContentType=\"application/vnd.openxmlformats-officedocument.vmlDrawing\"/>";
    out += override_part("xl/workbook.xml", "sheet.main+xml");
    out += override_part("xl/styles.xml", "styles+xml");
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        out += override_part(worksheet_path(i + 1), "worksheet+xml");
        if (sheets[i].has_comments) out += override_part(comments_path(i + 1), "comments+xml");
    }
    out += "</Types>";
    return out;
}

std::string root_relationships_part() {
    return relationships(relationship(1, "officeDocument", "xl/workbook.xml"));
}

std::string workbook_part(const std::vector<ListedSheet>& sheets, std::size_t active) {
    std::string out(kXmlDeclaration);
    out += "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" xmlns:r=\"" +
           std::string(kDocumentRelationships) + "\"><bookViews><workbookView";
    // Tab 0 is the default, so these attributes appear only for a later sheet, which also becomes
    // the first tab shown.
    if (active != 0) {
        const std::string tab = std::to_string(active);
        out += " firstSheet=\"" + tab + "\" activeTab=\"" + tab + "\"";
    }
    out += "/></bookViews><sheets>";
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        const std::string number = std::to_string(i + 1);
        out += "<sheet name=\"";
        append_attribute(out, sheets[i].name);
        out += "\" sheetId=\"" + number + "\"";
        if (sheets[i].state == SheetState::hidden) out += " state=\"hidden\"";
        if (sheets[i].state == SheetState::very_hidden) out += " state=\"veryHidden\"";
        out += " r:id=\"rId" + number + "\"/>";
    }
    out += "</sheets>";
    std::string names;
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        const std::string sheet = quoted_sheet(sheets[i].name);
        // filter and print_titles already hold absolute references, and this prefixes the quoted
        // sheet name: sheet Q1 with filter $A$1:$F$100 gives 'Q1'!$A$1:$F$100. An empty value
        // writes no defined name.
        if (!sheets[i].filter.empty()) append_defined_name(names, "_xlnm._FilterDatabase", i, true, sheet + sheets[i].filter);
        if (!sheets[i].print_titles.empty()) {
            append_defined_name(names, "_xlnm.Print_Titles", i, false, sheet + sheets[i].print_titles);
        }
    }
    if (!names.empty()) out += "<definedNames>" + names + "</definedNames>";
    out += "</workbook>";
    return out;
}

std::string workbook_relationships_part(const std::vector<ListedSheet>& sheets) {
    std::string body;
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        body += relationship(i + 1, "worksheet", "worksheets/sheet" + std::to_string(i + 1) + ".xml");
    }
    // The styles relationship takes the id after the last sheet's, so it never collides with a
    // worksheet id.
    body += relationship(sheets.size() + 1, "styles", "styles.xml");
    return relationships(body);
}

std::string sheet_relationships_part(const ListedSheet& sheet, std::size_t number) {
    const std::string n = std::to_string(number);
    std::string body;
    std::size_t id = 1;
    // The comments part takes rId1 and its drawing rId2, so external links start at rId3 when
    // there are comments and at rId1 when there are none. The worksheet's hyperlinks must be
    // numbered from that same start.
    if (sheet.has_comments) {
        body += relationship(id++, "comments", "../comments" + n + ".xml");
        body += relationship(id++, "vmlDrawing", "../drawings/vmlDrawing" + n + ".vml");
    }
    for (const std::string& target : sheet.link_targets) {
        body += "<Relationship Id=\"rId" + std::to_string(id++) + "\" Type=\"" + std::string(kDocumentRelationships) +
                "/hyperlink\" Target=\"";
        // Link targets come from the sheet and are escaped, while the comment targets above are
        // built from the sheet number alone.
        append_attribute(body, target);
        body += "\" TargetMode=\"External\"/>";
    }
    return relationships(body);
}

}  // namespace tabrix::xlsx
