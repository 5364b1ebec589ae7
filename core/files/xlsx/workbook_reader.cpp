/*
 * Reads the workbook part's sheet list and its date system in one forward pass of the XML scanner,
 * looking only at start events no deeper than three. A sheet element at depth three must carry a
 * name and a prefixed id attribute, or the scan fails at that point. The name is decoded, and a
 * sheet with no state attribute reads as visible.
 */
#include "core/files/xlsx/workbook_reader.hpp"

#include "core/files/xlsx/xml_scanner.hpp"

namespace tabrix::xlsx {

WorkbookInfo read_workbook_part(std::string_view text, std::string_view part) {
    WorkbookInfo info;
    XmlScanner xml(text, part);
    std::string decoded;
    for (XmlScanner::Event event; (event = xml.next()) != XmlScanner::Event::done;) {
        if (event != XmlScanner::Event::start || xml.depth() > 3) continue;
        if (xml.is("workbookPr")) {
            // A missing date1904 attribute reads as empty text, which is_true takes as false.
            info.date1904 = is_true(xml.attribute("date1904").value_or(""));
        } else if (xml.is("sheet") && xml.depth() == 3) {
            const auto name = xml.attribute("name");
            const auto id = xml.prefixed_attribute("id");
            if (!name || !id) xml.fail_here("a sheet without a name or a relationship id");
            WorkbookSheet sheet;
            xml.decode(*name, sheet.name);
            sheet.state = std::string(xml.attribute("state").value_or("visible"));
            sheet.relationship = std::string(*id);
            info.sheets.push_back(std::move(sheet));
        }
    }
    return info;
}

}  // namespace tabrix::xlsx
