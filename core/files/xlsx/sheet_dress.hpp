#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/files/look/stylesheet.hpp"
#include "core/structs/coordinate.hpp"

namespace tabrix::xlsx {

// A link as a worksheet holds it: an external target through a relationship
// of the sheet, a place in the book as its `location`.
struct Hyperlink {
    Coordinate at;
    std::string target;
    bool external = false;
};

// What a sheet's settings (look/stylesheet.hpp) add to its worksheet,
// settled before a byte is written. A sheet written without a stylesheet
// has no look, and its worksheet is written as it always was.
struct SheetDress {
    const look::SheetLook* look = nullptr;
    std::optional<look::CellRange> filter;       // the autofilter's cells
    std::vector<std::pair<Col, double>> widths;  // fitted, by column, for those without a width of their own
    std::vector<Hyperlink> links;                // in sheet order
    std::size_t first_link_id = 1;               // the relationship id of the first external link

    bool has_external_links() const;
};

// The pieces of a worksheet that come from its dress, each in its place in
// the worksheet's order (nothing without a look): sheetPr before the views,
// the view itself, then after sheetData the autoFilter, hyperlinks, the page
// margins and the page setup.
void append_sheet_properties(std::string& out, const SheetDress& dress);
void append_sheet_view(std::string& out, const SheetDress& dress, bool selected);
void append_filter(std::string& out, const SheetDress& dress);
void append_hyperlinks(std::string& out, const SheetDress& dress);
void append_page(std::string& out, const SheetDress& dress);

// "$A$2:$F$100" and "$1:$2": a range as a defined name refers to it.
std::string absolute_range(const look::CellRange& range);
std::string absolute_rows(std::uint32_t first, std::uint32_t last);

}  // namespace tabrix::xlsx
