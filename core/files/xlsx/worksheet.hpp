#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/files/look/shown_values.hpp"
#include "core/files/look/stylesheet.hpp"
#include "core/files/xlsx/sheet_dress.hpp"
#include "core/files/xlsx/sheet_plan.hpp"
#include "core/files/xlsx/styles.hpp"
#include "core/structs/document_walk.hpp"

namespace tabrix::xlsx {

// What a survey looks for beyond what every sheet needs.
struct SurveyAsks {
    const look::Stylesheet* look = nullptr;  // links, from its link styles
    const look::ShownValues* widths = nullptr;  // the widest text each column shows, shown by these
    std::span<const MergedRange> merges;     // cells whose text spills over others, not measured
    Row header_row = 0;                      // the row whose first and last columns are asked for
};

// What the cells of a sheet ask of the rest of the file, found before any is
// written: the style texts in the order first met, a bound on the size of
// their XML, and what `asks` asks for. Throws Unwritable for a cell outside
// the grid.
struct CellSurvey {
    std::vector<std::string> styles;
    std::uint64_t size_bound = 0;
    std::vector<Hyperlink> links;  // in sheet order
    std::vector<double> widths;    // by column number, in characters of the default font
    Col header_first = 0;          // the columns of the header row's first and last cells, 0 with none
    Col header_last = 0;
};
CellSurvey survey_cells(const Sheet::Walk& sheet, const SurveyAsks& asks = {});

// A worksheet part (xl/worksheets/sheetN.xml) written in order: the head,
// the cells in pieces by their positions in sheet order (each piece written
// on its own, so pieces are formatted side by side), then the tail. The
// pieces of a row split between two of them join up in order.
class WorksheetXml {
public:
    WorksheetXml(const Sheet::Walk& sheet, const SheetPlan& plan, const SheetDress& dress, const Styles& styles,
                 bool selected)
        : sheet_(sheet), plan_(plan), dress_(dress), styles_(styles), selected_(selected) {}

    void head(std::string& out) const;
    void cells(std::string& out, std::size_t first, std::size_t last) const;
    void tail(std::string& out) const;

private:
    Row row_at(std::size_t position) const;
    // <row> elements of the row entries in (after, before): rows with no cells.
    void empty_rows(std::string& out, Row after, Row before) const;
    void open_row(std::string& out, Row row) const;

    const Sheet::Walk& sheet_;
    const SheetPlan& plan_;
    const SheetDress& dress_;
    const Styles& styles_;
    bool selected_;
};

}  // namespace tabrix::xlsx
