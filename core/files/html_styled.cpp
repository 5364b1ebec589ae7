/*
 * Works out, before any HTML is written, how a stylesheet shapes a page: each sheet gets its look,
 * and sheets with fitted columns, or every sheet when the stylesheet makes links, are surveyed
 * once in parallel pieces. A survey collects each column's widest shown text and the texts of
 * in-book links. Once every sheet is surveyed, those texts are resolved to sheet positions and
 * become each target sheet's sorted, distinct list of cells that need anchors. The same name
 * lookup later turns a cell's link text into an href.
 */
#include "core/files/html_styled.hpp"

#include <algorithm>
#include <string>

#include "core/files/html_text.hpp"
#include "core/files/look/links.hpp"
#include "core/threads/parallel.hpp"
#include "core/utils.hpp"

namespace tabrix {
namespace {

bool same_ignoring_ascii_case(std::string_view a, std::string_view b) {
    // Only 'A' to 'Z' are folded, by adding 32 ('B', 66, becomes 'b', 98); bytes of UTF-8
    // sequences are compared as they are.
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) {
               return lower(x) == lower(y);
           });
}

// What one piece of a sheet's cells found.
struct SurveyPart {
    // Indexed by column number and grown only as far as this piece's widest column; pieces are
    // merged by taking the larger width.
    std::vector<double> widest;
    std::vector<std::string> references;  // texts of in-book links
};

}  // namespace

void append_sheet_anchor(std::string& out, std::size_t index) {
    out += "sheet-";
    out += std::to_string(index + 1);
}

void append_cell_anchor(std::string& out, std::size_t index, Coordinate cell) {
    append_sheet_anchor(out, index);
    out += '-';
    out += get_letter_coordinate(cell.row, cell.column);
}

StyledPage::StyledPage(const look::Stylesheet& stylesheet, std::vector<const Sheet::Walk*> sheets)
    : stylesheet_(stylesheet), shown_(stylesheet), walks_(std::move(sheets)), sheets_(walks_.size()) {
    for (std::size_t i = 0; i < stylesheet_.styles.size(); ++i) style_indexes_.emplace(stylesheet_.styles[i].first, i);
    std::vector<std::string> references;
    for (std::size_t i = 0; i < walks_.size(); ++i) {
        sheets_[i].look = &stylesheet_.sheet(walks_[i]->name());
        // References are gathered across all sheets before any is resolved, because a link in one
        // sheet can lead to a cell of another.
        if (sheets_[i].look->autofit || stylesheet_.has_links()) survey(i, references);
    }
    for (const std::string& reference : references) {
        // A reference naming no sheet of the page adds no target.
        if (const std::optional<Place> place = place_of(reference)) sheets_[place->sheet].targets.push_back(place->cell);
    }
    for (StyledSheet& sheet : sheets_) {
        std::sort(sheet.targets.begin(), sheet.targets.end());
        // std::unique drops only adjacent repeats, so the sort comes first: ten links to B3 leave
        // one target.
        sheet.targets.erase(std::unique(sheet.targets.begin(), sheet.targets.end()), sheet.targets.end());
    }
}

void StyledPage::survey(std::size_t index, std::vector<std::string>& references) {
    const Sheet::Walk& walk = *walks_[index];
    StyledSheet& styled = sheets_[index];
    const bool fitted = styled.look->autofit;
    const bool links = stylesheet_.has_links();
    // At least one part, even for a sheet with no cells.
    std::vector<SurveyPart> parts(std::max<std::size_t>(parallel::piece_count(walk.cell_count()), 1));
    // Each piece writes only its own part, so pieces share no state until they are merged below.
    parallel::for_each_piece(walk.cell_count(), [&](std::size_t piece, std::size_t first, std::size_t last) {
        SurveyPart& part = parts[piece];
        std::string text;
        walk.cells(first, last, [&](const Cell::View& cell) {
            // A reference into the book holds a '!': other texts need no look
            // at their style unless widths are fitted.
            const CellValue& value = cell.value();
            const bool reference =
                links && value.kind() == ValueKind::text && value.as_text().find('!') != std::string_view::npos;
            if (!reference && !fitted) return;
            const std::optional<std::size_t> index = style_index(cell.style_id());
            const look::Style& look = style(index);
            if (reference && look.link && look::link_kind(value.as_text()) == look::LinkKind::in_book) {
                part.references.emplace_back(value.as_text());
            }
            const Coordinate at = cell.at();
            if (!fitted || at.row == 0 || at.column == 0) return;
            text.clear();
            shown_.show(value, index, text);
            // Grows the vector so the column can be indexed: a cell in column 5 turns a 3-long
            // vector into a 6-long one, the new widths 0.
            if (part.widest.size() <= at.column) part.widest.resize(std::size_t{at.column} + 1);
            part.widest[at.column] = std::max(part.widest[at.column], look::shown_width(text, look));
        });
    });
    // Parts are merged in piece order, so the references keep sheet order.
    for (SurveyPart& part : parts) {
        if (styled.widest.size() < part.widest.size()) styled.widest.resize(part.widest.size());
        for (std::size_t i = 0; i < part.widest.size(); ++i) styled.widest[i] = std::max(styled.widest[i], part.widest[i]);
        for (std::string& reference : part.references) references.push_back(std::move(reference));
    }
}

std::optional<StyledPage::Place> StyledPage::place_of(std::string_view text) const {
    const std::optional<look::BookPlace> place = look::book_place(text);
    if (!place) return std::nullopt;
    std::optional<std::size_t> found;
    // The first pass wants an exact name and the second ignores ASCII case, so an exact match in a
    // later sheet beats a case-only match in an earlier one.
    for (std::size_t i = 0; i < walks_.size() && !found; ++i) {
        if (walks_[i]->name() == place->sheet) found = i;
    }
    for (std::size_t i = 0; i < walks_.size() && !found; ++i) {
        if (same_ignoring_ascii_case(walks_[i]->name(), place->sheet)) found = i;
    }
    if (!found) return std::nullopt;
    return Place{*found, place->cell};
}

std::optional<bool> StyledPage::append_link(std::string& out, std::string_view text) const {
    switch (look::link_kind(text)) {
        case look::LinkKind::none: return std::nullopt;
        // An external link's own text, escaped, is the href.
        case look::LinkKind::external: append_escaped(out, text); return true;
        case look::LinkKind::in_book: break;
    }
    const std::optional<Place> place = place_of(text);
    // An in-book text whose sheet is not on the page stays plain text.
    if (!place) return std::nullopt;
    out += '#';
    append_cell_anchor(out, place->sheet, place->cell);
    return false;
}

}  // namespace tabrix
