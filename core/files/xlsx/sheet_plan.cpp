/*
 * Settles a sheet's merged ranges and comments before its cells are written, and turns a
 * sheet-state text into a SheetState. The constructor first runs planned_merges, which puts each
 * range's corners in order, rejects any range outside the grid, drops one-cell ranges and repeats,
 * sorts the rest and rejects overlaps. It then gathers the sheet's comments by coordinate so that
 * each cell holds one.
 */
#include "core/files/xlsx/sheet_plan.hpp"

#include <algorithm>
#include <map>

#include "core/errors.hpp"
#include "core/files/xlsx/grid.hpp"
#include "core/utils.hpp"

namespace tabrix::xlsx {
namespace {

// `lower` must already be lower case, since only `text` is folded and only for ASCII letters;
// texts of unequal length never match, so "hidden " is not "hidden".
bool equal_ignoring_case(std::string_view text, std::string_view lower) {
    return std::equal(text.begin(), text.end(), lower.begin(), lower.end(),
                      [](char a, char b) { return (a >= 'A' && a <= 'Z' ? a + 32 : a) == b; });
}

std::string range_text(const MergedRange& range) {
    return get_letter_coordinate(range.start_row, range.start_col) + ":" +
           get_letter_coordinate(range.end_row, range.end_col);
}

std::vector<MergedRange> planned_merges(std::span<const MergedRange> given) {
    std::vector<MergedRange> merges;
    for (MergedRange range : given) {
        // Corners given backwards are swapped, so rows 5 to 2 become 2 to 5; the grid check and
        // the overlap sweep both need start at or before end.
        if (range.start_row > range.end_row) std::swap(range.start_row, range.end_row);
        if (range.start_col > range.end_col) std::swap(range.start_col, range.end_col);
        if (!in_grid(range.start_row, range.start_col) || !in_grid(range.end_row, range.end_col)) {
            throw Unwritable("the merged range from " + place(range.start_row, range.start_col) + " to " +
                             place(range.end_row, range.end_col) + " lies outside a spreadsheet's grid");
        }
        if (range.start_row == range.end_row && range.start_col == range.end_col) continue;
        merges.push_back(range);
    }
    const auto key = [](const MergedRange& r) { return std::tuple(r.start_row, r.start_col, r.end_row, r.end_col); };
    // Sorting by the whole corner tuple puts equal ranges next to each other for unique and orders
    // the sweep below by top row.
    std::sort(merges.begin(), merges.end(), [&](const auto& a, const auto& b) { return key(a) < key(b); });
    merges.erase(std::unique(merges.begin(), merges.end(), [&](const auto& a, const auto& b) { return key(a) == key(b); }),
                 merges.end());
    // By top row: a range can only overlap those above it that reach down to its row.
    std::vector<const MergedRange*> open;
    for (const MergedRange& range : merges) {
        // A range above that ends before this top row cannot touch this range or any later one,
        // because later ranges start no higher.
        std::erase_if(open, [&](const MergedRange* above) { return above->end_row < range.start_row; });
        for (const MergedRange* above : open) {
            // Every range still open shares a row with this one, so sharing a column settles the
            // overlap: columns 2–4 and 4–6 meet at 4.
            if (above->start_col <= range.end_col && range.start_col <= above->end_col) {
                throw Unwritable("the merged ranges " + range_text(*above) + " and " + range_text(range) +
                                 " overlap, which a spreadsheet refuses");
            }
        }
        // The pointer stays valid because merges does not change while the sweep runs.
        open.push_back(&range);
    }
    return merges;
}

}  // namespace

SheetState state_of(std::string_view sheet_state) {
    if (equal_ignoring_case(sheet_state, "hidden")) return SheetState::hidden;
    if (equal_ignoring_case(sheet_state, "veryhidden")) return SheetState::very_hidden;
    return SheetState::visible;
}

SheetPlan::SheetPlan(const Sheet::Walk& sheet) : merges(planned_merges(sheet.merge_cells())) {
    std::map<Coordinate, std::size_t> by_place;
    sheet.comments([&](const CommentView& comment) {
        if (!in_grid(comment.at.row, comment.at.column)) {
            throw Unwritable("a comment at " + place(comment.at.row, comment.at.column) +
                             " lies outside a spreadsheet's grid");
        }
        // by_place maps a coordinate to its entry in comments. A later comment at the same place
        // appends its text on a new line and keeps the first comment's author.
        const auto [found, added] = by_place.emplace(comment.at, comments.size());
        if (added) {
            comments.push_back({comment.at, std::string(comment.author), std::string(comment.text)});
        } else {
            comments[found->second].text.append("\n").append(comment.text);
        }
    });
}

}  // namespace tabrix::xlsx
