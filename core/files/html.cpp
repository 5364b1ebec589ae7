/*
 * Writes a self-contained HTML page for a whole book or for a single sheet. write_page checks
 * every sheet's size first, builds an optional StyledPage from the stylesheet, then builds one
 * HtmlSheet per sheet. It writes the head, the style rules, the title and the sheet index into a
 * PieceOut, then each table. write_sheet streams a table's cells in pieces through in_order, and
 * long runs of empty rows are left as gaps that take_gapped hands back to write_rows.
 */
#include "core/files/html.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "core/files/html_css.hpp"
#include "core/files/html_sheet.hpp"
#include "core/files/html_styled.hpp"
#include "core/files/html_text.hpp"
#include "core/files/piece_out.hpp"
#include "core/files/shown_area.hpp"

namespace tabrix {
namespace {

constexpr std::string_view kPageHead =
    "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">\n"
    "<meta name=\"viewport\" content=\"width=device-width\">\n<style>\n"
    "body{font:13px/1.3 system-ui,sans-serif;margin:16px}\n"
    "table.sheet{border-collapse:collapse;table-layout:fixed;margin-bottom:24px}\n"
    ".sheet th,.sheet td{border:1px solid #d0d0d0;padding:1px 4px;overflow:hidden;white-space:pre-wrap;"
    "vertical-align:top}\n"
    ".sheet th{background:#f2f2f2;color:#555;font-weight:normal;text-align:center}\n"
    ".sheet td.n{text-align:right}\n"
    ".sheet td.c{position:relative}\n"
    ".sheet td.c::after{content:\"\";position:absolute;top:0;right:0;border-top:7px solid #d22;"
    "border-left:7px solid transparent}\n"
    ".sheet td.formula::before{content:\"=\\2026\";color:#999}\n"
    "</style>\n";

void write_sheet(const HtmlSheet& html, PieceOut& out) {
    html.write_head(out.text());
    if (!html.empty()) {
        // With frozen rows there are two parts, head and body, and write_between closes the head
        // between them.
        const std::vector<HtmlSheet::Part> parts = html.parts();
        for (const HtmlSheet::Part& part : parts) {
            if (&part != &parts.front()) html.write_between(out.text());
            // Cells are formatted in ranges counted from part.first, hence the offset; the second
            // callback puts each formatted piece out.
            in_order<GappedPiece>(
                part.last - part.first,
                [&](std::size_t first, std::size_t last, GappedPiece& piece) {
                    html.format(part.first + first, part.first + last, part, piece);
                },
                [&](GappedPiece& piece) {
                    take_gapped(out, piece, [&](std::uint64_t first_row, std::uint64_t count) {
                        html.write_rows(out, first_row, count);
                    });
                });
            // finish closes the part's last row and writes the empty rows after its last cell, up
            // to the part's ceiling.
            html.finish(out, part);
        }
    }
    html.write_tail(out.text());
    out.rest();
}

void check_table(const Sheet::Walk& sheet, const HtmlOptions& options) {
    const auto [rows, columns] = table_extent(sheet);
    check_shown_area(sheet.name(), rows, columns, options.max_cells);
}

// The page of `sheets`, styled by `options.styles` when given.
void write_page(const std::vector<const Sheet::Walk*>& sheets, ByteSink& sink, const HtmlOptions& options) {
    // Every sheet is checked before anything is written, so a sheet that is too large throws while
    // the sink is still untouched.
    for (const Sheet::Walk* sheet : sheets) check_table(*sheet, options);
    std::optional<StyledPage> page;
    if (options.styles) page.emplace(*options.styles, sheets);
    std::vector<HtmlSheet> tables;
    tables.reserve(sheets.size());
    std::size_t frozen_columns = 0;
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        // The page-wide sticky rules need the most frozen columns of any table, so one count
        // covers all sheets.
        frozen_columns = std::max(frozen_columns, tables.emplace_back(*sheets[i], page ? &*page : nullptr, i).frozen_columns());
    }
    PieceOut out(sink);
    std::string& text = out.text();
    text += kPageHead;
    if (page) append_styled_rules(text, page->stylesheet(), frozen_columns);
    text += "<title>";
    // An empty book gets an empty title.
    append_escaped(text, sheets.empty() ? std::string_view() : sheets.front()->name());
    text += "</title>\n</head><body>\n";
    // The index links to section anchors that only styled sections carry, so it appears only with
    // a stylesheet.
    if (page && sheets.size() > 1) {
        text += "<nav class=\"sheets\">";
        for (std::size_t i = 0; i < sheets.size(); ++i) {
            text += "<a href=\"#";
            append_sheet_anchor(text, i);
            text += "\">";
            append_escaped(text, sheets[i]->name());
            text += "</a>";
        }
        text += "</nav>\n";
    }
    for (const HtmlSheet& table : tables) write_sheet(table, out);
    out.text() += "</body></html>\n";
    out.finish();
}

}  // namespace

void write_html(const Book::Walk& walk, ByteSink& sink, const HtmlOptions& options) {
    std::vector<const Sheet::Walk*> sheets;
    for (std::size_t i = 0; i < walk.sheet_count(); ++i) sheets.push_back(&walk.sheet(i));
    write_page(sheets, sink, options);
}

void write_html(const LoneSheetWalk& walk, ByteSink& sink, const HtmlOptions& options) {
    write_page({&walk.sheet()}, sink, options);
}

}  // namespace tabrix
