#pragma once

#include <string>
#include <vector>

#include "core/files/xlsx/sheet_plan.hpp"

namespace tabrix::xlsx {

// A worksheet as the workbook lists it.
struct ListedSheet {
    std::string name;  // valid already
    SheetState state = SheetState::visible;
    bool has_comments = false;
    std::string filter;        // the autofilter's cells ("$A$2:$F$9"), if any
    std::string print_titles;  // the rows printed on every page ("$1:$2"), if any
    std::vector<std::string> link_targets;  // external links, in the order of their relationship ids
};

// The parts that tie a workbook together. Sheets are numbered from 1 in book
// order: xl/worksheets/sheetN.xml, with xl/commentsN.xml and
// xl/drawings/vmlDrawingN.vml when it has comments.
std::string content_types_part(const std::vector<ListedSheet>& sheets);
std::string root_relationships_part();
// `active`: the position of the sheet shown first, a visible one.
std::string workbook_part(const std::vector<ListedSheet>& sheets, std::size_t active);
std::string workbook_relationships_part(const std::vector<ListedSheet>& sheets);
// The relationships of sheet `number`: to its comments and their drawing
// (rId1, rId2) when it has comments, then to its external links.
std::string sheet_relationships_part(const ListedSheet& sheet, std::size_t number);

std::string worksheet_path(std::size_t number);
std::string sheet_relationships_path(std::size_t number);
std::string comments_path(std::size_t number);
std::string comment_drawing_path(std::size_t number);

}  // namespace tabrix::xlsx
