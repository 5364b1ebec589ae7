#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tabrix::xlsx {

// What xl/workbook.xml says of the book: its sheets in order, and the date
// system. Defined names, views and calculation settings are not kept.
struct WorkbookSheet {
    std::string name;
    std::string state;  // "visible", "hidden" or "veryHidden"
    std::string relationship;  // the id of the worksheet's relationship
};

struct WorkbookInfo {
    std::vector<WorkbookSheet> sheets;
    bool date1904 = false;
};

WorkbookInfo read_workbook_part(std::string_view text, std::string_view part);

// An attribute's boolean as XML Schema writes one: "1" or "true".
inline bool is_true(std::string_view value) { return value == "1" || value == "true"; }

}  // namespace tabrix::xlsx
