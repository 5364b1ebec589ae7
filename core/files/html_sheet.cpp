/*
 * Lays out one sheet as an HTML table. The constructor maps each column to its shown position,
 * skipping hidden ones, lists the hidden rows, sorts the comments by cell and keeps the merged
 * ranges that show. parts splits the cell list at the frozen rows. format writes a range of cells
 * into a piece, rebuilding its row state through state_before so that ranges can be formatted
 * apart, and finish and write_rows add the empty rows after a part's last cell. Within a row,
 * write_cell fills every shown position and skips those a merge covers.
 */
#include "core/files/html_sheet.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <tuple>

#include "core/files/html_css.hpp"
#include "core/files/html_text.hpp"
#include "core/files/look/shown_values.hpp"
#include "core/text/numbers.hpp"
#include "core/utils.hpp"

namespace tabrix {
namespace {

void append_number(std::string& out, std::uint64_t value) { out += std::to_string(value); }

// "height:20pt", or nothing for a size a browser cannot take.
void append_size(std::string& out, std::string_view property, double size, std::string_view unit) {
    if (!std::isfinite(size) || size < 0) return;
    out += property;
    append_float_text(out, size);
    out += unit;
}

// A cell's formula when it has no value to show: tabrix never computes
// one, so the page can only say that there is a formula. Empty otherwise.
std::string_view uncomputed_formula(const Cell::View* cell) {
    if (cell == nullptr || cell->value().kind() != ValueKind::empty) return {};
    const std::optional<std::string_view> formula = cell->formula();
    // A lone "=" counts as no formula.
    return formula && *formula != "=" ? *formula : std::string_view();
}

void add_class(std::string& classes, std::string_view name) {
    if (!classes.empty()) classes += ' ';
    classes += name;
}

// How a row's shown columns are taken: a cell of its own, covered by a
// merged range, or the anchor of one (its index).
constexpr std::int32_t kOwn = -1;
// Merge indexes are zero or more, so both markers are negative and never clash with an index.
constexpr std::int32_t kCovered = -2;

}  // namespace

TableExtent table_extent(const Sheet::Walk& sheet) {
    TableExtent extent{sheet.max_row(), sheet.max_column()};
    for (const MergedRange& range : sheet.merge_cells()) {
        // Both ends are compared, so a range written with its ends swapped still widens the table.
        extent.rows = std::max({extent.rows, range.start_row, range.end_row});
        extent.columns = std::max({extent.columns, range.start_col, range.end_col});
    }
    return extent;
}

HtmlSheet::HtmlSheet(const Sheet::Walk& sheet, const StyledPage* page, std::size_t index)
    : sheet_(sheet), page_(page), index_(index), styled_(page ? &page->sheet(index) : nullptr) {
    const auto [rows, columns] = table_extent(sheet);
    rows_ = rows;
    // position_ is indexed by column number, with slot 0 unused, and -1 marks a column that is not
    // shown. Example: columns A to C with B hidden give A, B and C the values 0, -1 and 1.
    position_.assign(std::size_t{columns} + 1, -1);
    const std::vector<double>* widest = styled_ && styled_->look->autofit ? &styled_->widest : nullptr;
    auto column_entry = sheet.columns().begin();
    for (std::uint32_t column = 1; column <= columns; ++column) {
        while (column_entry != sheet.columns().end() && column_entry->col_num < column) ++column_entry;
        const bool has_entry = column_entry != sheet.columns().end() && column_entry->col_num == column;
        if (has_entry && column_entry->hidden) continue;
        double width = has_entry ? column_entry->width : sheet.default_width();
        // Autofit applies only to columns with no entry, so a width set on the sheet wins.
        if (!has_entry && widest && column < widest->size() && (*widest)[column] > 0) {
            width = look::fitted_width((*widest)[column]);
        }
        position_[column] = static_cast<std::int32_t>(shown_columns_.size());
        shown_columns_.push_back({static_cast<Col>(column), width});
    }
    for (const RowEntry& entry : sheet.rows()) {
        if (entry.hidden) hidden_rows_.push_back(entry.row_num);
    }
    if (styled_) {
        // Frozen rows beyond the table are cut to its height.
        frozen_rows_ = std::min<Row>(rows_, styled_->look->freeze_rows);
        // Frozen columns count the shown positions before the first shown column past
        // freeze_columns, so hidden frozen columns add none.
        const auto frozen = std::find_if(shown_columns_.begin(), shown_columns_.end(), [&](const auto& shown) {
            return shown.first > styled_->look->freeze_columns;
        });
        frozen_columns_ = static_cast<std::size_t>(frozen - shown_columns_.begin());
    }
    // An empty table gathers no comments or merges, since write_head writes no table for it.
    if (empty()) return;
    sheet.comments([&](const CommentView& comment) {
        std::string title;
        if (!comment.author.empty()) {
            title.append(comment.author);
            title += ": ";
        }
        title.append(comment.text);
        comments_.push_back({comment.at, std::move(title)});
    });
    // The stable sort keeps several comments on one cell in their listed order; comments_at's
    // equal_range needs this order.
    std::stable_sort(comments_.begin(), comments_.end(), [](const PlacedComment& a, const PlacedComment& b) {
        return std::tie(a.at.row, a.at.column) < std::tie(b.at.row, b.at.column);
    });
    for (const MergedRange& range : sheet.merge_cells()) add_merge(range);
}

std::vector<HtmlSheet::Part> HtmlSheet::parts() const {
    const std::size_t count = sheet_.cell_count();
    // With no frozen rows, one part covers every cell and every row.
    if (frozen_rows_ == 0) return {{0, count, 0, rows_}};
    const std::size_t split =
        sheet_.cells_while(0, count, [&](const Cell::View& cell) { return cell.at().row <= frozen_rows_; });
    return {{0, split, 0, frozen_rows_}, {split, count, frozen_rows_, rows_}};
}

double HtmlSheet::shown_width(std::size_t position) const {
    const double width = shown_columns_[position].second;
    // A width that cannot be used falls back to the sheet's default, since a styled table's total
    // width needs a number for each column.
    return std::isfinite(width) && width >= 0 ? width : sheet_.default_width();
}

void HtmlSheet::append_width(std::string& out, std::size_t position) const {
    // Plain tables keep widths in ch and drop bad ones; styled tables convert them to px.
    if (!styled_) return append_size(out, "width:", shown_columns_[position].second, "ch");
    append_size(out, "width:", column_pixels(shown_width(position)), "px");
}

void HtmlSheet::write_head(std::string& out) const {
    if (styled_) {
        out += "<section id=\"";
        append_sheet_anchor(out, index_);
        out += "\">\n<h2>";
    } else {
        out += "<section>\n<h2>";
    }
    append_escaped(out, sheet_.name());
    out += "</h2>\n";
    if (empty()) return;
    if (!styled_) {
        out += "<table class=\"sheet\">\n<colgroup><col style=\"width:6ch\">";
    } else {
        open_styled_table(out);
    }
    for (std::size_t position = 0; position < shown_columns_.size(); ++position) {
        out += "<col";
        std::string style;
        append_width(style, position);
        if (!style.empty()) {
            out += " style=\"";
            out += style;
            out += '"';
        }
        out += '>';
    }
    out += "</colgroup>\n<thead><tr><th></th>";
    for (std::size_t position = 0; position < shown_columns_.size(); ++position) {
        const Col column = shown_columns_[position].first;
        if (position < frozen_columns_) {
            out += "<th class=\"f";
            append_number(out, position + 1);
            out += "\">";
        } else {
            out += "<th>";
        }
        char letters[8];
        write_column_letters(letters, column);
        out.append(letters, column_letters_size(column));
        out += "</th>";
    }
    // With frozen rows the head stays open: the frozen rows go into thead, and write_between
    // closes it.
    out += frozen_rows_ > 0 ? "</tr>\n" : "</tr></thead>\n<tbody>\n";
}

// A styled table's opening: its classes (grid lines, frozen rows and
// columns), its width, so that the browser keeps every column's own (a
// fixed layout needs one), and where each frozen column sticks: where the
// columns left of it end.
void HtmlSheet::open_styled_table(std::string& out) const {
    out += "<table class=\"sheet";
    if (styled_->look->gridlines) out += " grid";
    if (frozen_rows_ > 0) out += " fr";
    if (frozen_columns_ > 0) out += " fc";
    double width = kRowHeaderPixels;
    std::string lefts;
    // Each --fN is the width of the row header plus every column before it; widths of 64 and 71 px
    // give --f1:56px and --f2:120px.
    for (std::size_t k = 0; k < shown_columns_.size(); ++k) {
        if (k < frozen_columns_) {
            lefts += ";--f";
            append_number(lefts, k + 1);
            lefts += ':';
            append_float_text(lefts, width);
            lefts += "px";
        }
        width += column_pixels(shown_width(k));
    }
    out += "\" style=\"width:";
    append_float_text(out, width);
    out += "px";
    out += lefts;
    out += "\">\n<colgroup><col style=\"width:";
    append_float_text(out, kRowHeaderPixels);
    out += "px\">";
}

void HtmlSheet::write_between(std::string& out) const { out += "</thead>\n<tbody>\n"; }

void HtmlSheet::write_tail(std::string& out) const {
    out += empty() ? "</section>\n" : "</tbody></table>\n</section>\n";
}

// Writes the cells from first up to last into piece; because it starts from state_before, a piece
// may begin in the middle of a row and carry on with it correctly.
void HtmlSheet::format(std::size_t first, std::size_t last, const Part& part, GappedPiece& piece) const {
    RowState state = state_before(first, part);
    std::string& out = piece.text;
    sheet_.cells(first, last, [&](const Cell::View& cell) {
        const Coordinate at = cell.at();
        if (!shown(at)) return;
        if (at.row != state.row) {
            // A state.row of 0 means no row has been begun yet in this part.
            if (state.row != 0) end_row(out, state);
            // The empty rows between the last written row (or the part's floor) and this one are
            // written here or left as a gap.
            gap(piece, std::max(std::uint64_t{state.row}, std::uint64_t{part.floor}) + 1, at.row);
            begin_row(out, at.row, state);
        }
        const auto position = static_cast<std::size_t>(position_[at.column]);
        // Positions skipped before this cell get empty cells, or nothing where a merge covers
        // them.
        cells_until(out, state, position);
        write_cell(out, state, position, &cell);
        state.next = position + 1;
    });
}

void HtmlSheet::finish(PieceOut& out, const Part& part) const {
    // Rebuilds the row of the part's last shown cell so that it can be closed; then the rows after
    // it, up to the ceiling, are written empty.
    RowState state = state_before(part.last, part);
    if (state.row != 0) end_row(out.text(), state);
    const std::uint64_t from = std::max(std::uint64_t{state.row}, std::uint64_t{part.floor}) + 1;
    // Example: floor 0, last row 5 and ceiling 8 give from 6 and count 3, that is rows 6, 7 and 8.
    write_rows(out, from, part.ceiling + std::uint64_t{1} - from);
}

void HtmlSheet::write_rows(PieceOut& out, std::uint64_t first_row, std::uint64_t count) const {
    RowState state;
    for (std::uint64_t row = first_row; row < first_row + count; ++row) {
        if (row_hidden(static_cast<Row>(row))) continue;
        begin_row(out.text(), static_cast<Row>(row), state);
        end_row(out.text(), state);
        out.rest();
    }
}

bool HtmlSheet::shown(Coordinate at) const {
    // position_[0] is -1, so column 0 is never shown; rows past rows_ and hidden rows are dropped
    // as well.
    return at.row >= 1 && at.row <= rows_ && at.column >= 1 && at.column < position_.size() &&
           position_[at.column] >= 0 && !row_hidden(at.row);
}

bool HtmlSheet::row_hidden(Row row) const { return std::binary_search(hidden_rows_.begin(), hidden_rows_.end(), row); }

std::uint64_t HtmlSheet::hidden_rows_within(Row first, Row last) const {
    // Counts the hidden rows from first to last by binary search, which needs hidden_rows_
    // ascending; it is when sheet.rows() ascends by row_num, which begin_row's lower_bound also
    // needs.
    return static_cast<std::uint64_t>(std::upper_bound(hidden_rows_.begin(), hidden_rows_.end(), last) -
                                      std::lower_bound(hidden_rows_.begin(), hidden_rows_.end(), first));
}

void HtmlSheet::add_merge(const MergedRange& range) {
    const Row first_row = std::max<Row>(1, std::min(range.start_row, range.end_row));
    Row last_row = std::min(rows_, std::max(range.start_row, range.end_row));
    // A range cannot span the sticky head and the body: its frozen part stays.
    if (first_row <= frozen_rows_) last_row = std::min(last_row, frozen_rows_);
    const Col max_column = static_cast<Col>(position_.size() - 1);
    const Col first_col = std::max<Col>(1, std::min(range.start_col, range.end_col));
    const Col last_col = std::min(max_column, std::max(range.start_col, range.end_col));
    // Ranges wholly outside the table, or cut to nothing by the frozen limit, are dropped.
    if (first_row > last_row || first_col > last_col) return;
    std::int32_t first_position = -1, last_position = -1;
    // Finds the shown positions of the range's first and last shown columns, so hidden columns
    // inside it shrink the colspan.
    for (std::uint32_t column = first_col; column <= last_col; ++column) {
        if (position_[column] < 0) continue;
        if (first_position < 0) first_position = position_[column];
        last_position = position_[column];
    }
    // Example: rows 2 to 6 with row 4 hidden give a rowspan of 4.
    const std::uint64_t rowspan = std::uint64_t{last_row} - first_row + 1 - hidden_rows_within(first_row, last_row);
    if (first_position < 0 || rowspan == 0) return;
    // Overlap is tested in shown positions against the merges kept so far, and the later range is
    // the one left out.
    for (const ShownMerge& other : merges_) {
        if (other.first_row <= last_row && first_row <= other.last_row &&
            other.first_column <= static_cast<std::size_t>(last_position) &&
            static_cast<std::size_t>(first_position) <= other.last_column) {
            return;
        }
    }
    Row anchor = first_row;
    while (row_hidden(anchor)) ++anchor;
    merges_.push_back({first_row, last_row, static_cast<std::size_t>(first_position),
                       static_cast<std::size_t>(last_position), anchor, rowspan});
}

// Walks back from `first` toward the part's start to the last shown cell, which gives the row and
// next position that a piece starting at `first` carries on from.
HtmlSheet::RowState HtmlSheet::state_before(std::size_t first, const Part& part) const {
    RowState state;
    for (std::size_t i = first; i-- > part.first && state.row == 0;) {
        sheet_.cells(i, i + 1, [&](const Cell::View& cell) {
            if (!shown(cell.at())) return;
            state.row = cell.at().row;
            state.next = static_cast<std::size_t>(position_[cell.at().column]) + 1;
        });
    }
    // When no shown cell comes before, state.row stays 0 and no columns are taken.
    if (state.row != 0) take_columns(state);
    return state;
}

// The rows from `from` and before `row`, put down here when they are few,
// else left for the calling thread.
void HtmlSheet::gap(GappedPiece& piece, std::uint64_t from, Row row) const {
    if (from >= row) return;
    const std::uint64_t count = row - from;
    // Each empty row is weighted by its shown columns plus 4; past kInlineRowCells the run is
    // recorded as a gap at the current text offset.
    if (count * (shown_columns_.size() + 4) > kInlineRowCells) {
        piece.gaps.push_back({piece.text.size(), from, count});
        return;
    }
    RowState state;
    for (std::uint64_t r = from; r < row; ++r) {
        if (row_hidden(static_cast<Row>(r))) continue;
        begin_row(piece.text, static_cast<Row>(r), state);
        end_row(piece.text, state);
    }
}

void HtmlSheet::take_columns(RowState& state) const {
    // Every position starts as the row's own; each merge that spans the row marks its positions
    // covered, and on the anchor row its first position holds the merge's index.
    state.taken.assign(shown_columns_.size(), kOwn);
    for (std::size_t i = 0; i < merges_.size(); ++i) {
        const ShownMerge& merge = merges_[i];
        if (state.row < merge.first_row || state.row > merge.last_row) continue;
        std::fill(state.taken.begin() + static_cast<std::ptrdiff_t>(merge.first_column),
                  state.taken.begin() + static_cast<std::ptrdiff_t>(merge.last_column) + 1, kCovered);
        if (state.row == merge.anchor_row) state.taken[merge.first_column] = static_cast<std::int32_t>(i);
    }
}

void HtmlSheet::begin_row(std::string& out, Row row, RowState& state) const {
    state.row = row;
    state.next = 0;
    take_columns(state);
    out += "<tr";
    // Row entries are found by binary search, so they must ascend by row_num; a row with no entry
    // takes the default height.
    const auto entry = std::lower_bound(sheet_.rows().begin(), sheet_.rows().end(), row,
                                        [](const RowEntry& e, Row r) { return e.row_num < r; });
    std::string style;
    append_size(style, "height:",
                entry != sheet_.rows().end() && entry->row_num == row ? entry->height : sheet_.default_height(), "pt");
    if (!style.empty()) {
        out += " style=\"";
        out += style;
        out += '"';
    }
    out += "><th>";
    append_number(out, row);
    out += "</th>";
}

void HtmlSheet::cells_until(std::string& out, RowState& state, std::size_t position) const {
    for (; state.next < position; ++state.next) write_cell(out, state, state.next, nullptr);
}

void HtmlSheet::end_row(std::string& out, RowState& state) const {
    cells_until(out, state, shown_columns_.size());
    out += "</tr>\n";
}

// One shown column position of the row begun: nothing when a merged range
// covers it, else a cell with what `cell` holds, if any.
void HtmlSheet::write_cell(std::string& out, const RowState& state, std::size_t position,
                           const Cell::View* cell) const {
    const std::int32_t taken = state.taken[position];
    // Covered positions write nothing, because the anchor's rowspan and colspan take up their
    // space.
    if (taken == kCovered) return;
    const Col column = shown_columns_[position].first;
    const CommentRange comments = comments_at({state.row, column});
    const std::string_view formula = uncomputed_formula(cell);
    std::string classes;
    append_classes(classes, position, cell, formula, comments);
    out += "<td";
    if (!classes.empty()) {
        out += " class=\"";
        out += classes;
        out += '"';
    }
    const Coordinate at{state.row, column};
    // Only the cells a reference points to get an id, found by binary search in the sorted
    // targets.
    if (styled_ && std::binary_search(styled_->targets.begin(), styled_->targets.end(), at)) {
        out += " id=\"";
        append_cell_anchor(out, index_, at);
        out += '"';
    }
    // With a stylesheet, the value is shown first: its format may give it a
    // colour. A value that shows as its text form is taken as it is.
    const bool styled = page_ && cell;
    const std::optional<std::size_t> style = styled ? page_->style_index(cell->style_id()) : std::nullopt;
    // Without a page or a cell, or when the format shows the text form, the value's own text is
    // used and no colour is set.
    const bool text_form = !styled || page_->shown().shows_text_form(cell->value(), style);
    std::string shown;
    if (!text_form) {
        if (const std::optional<FormatColour> colour = page_->shown().show(cell->value(), style, shown)) {
            out += " style=\"color:";
            append_css_colour(out, colour->rgb);
            out += '"';
        }
    }
    if (taken >= 0) {
        const ShownMerge& merge = merges_[static_cast<std::size_t>(taken)];
        // A span of 1 is the default and is left out.
        if (merge.rowspan > 1) {
            out += " rowspan=\"";
            append_number(out, merge.rowspan);
            out += '"';
        }
        if (merge.last_column > merge.first_column) {
            out += " colspan=\"";
            append_number(out, merge.last_column - merge.first_column + 1);
            out += '"';
        }
    }
    append_title(out, formula, comments);
    out += '>';
    // An empty position still writes an empty cell, with its classes and title.
    if (cell && text_form) {
        cell->value().with_text_form([&](std::string_view text) { append_shown(out, *cell, style, text); });
    } else if (cell) {
        append_shown(out, *cell, style, shown);
    }
    out += "</td>";
}

void HtmlSheet::append_classes(std::string& classes, std::size_t position, const Cell::View* cell,
                               std::string_view formula, CommentRange comments) const {
    if (cell != nullptr) {
        if (const auto style = cell->style_id()) append_style_class(classes, *style);
        const ValueKind kind = cell->value().kind();
        if (kind == ValueKind::number || kind == ValueKind::integer || kind == ValueKind::datetime) {
            add_class(classes, "n");
        }
    }
    if (!formula.empty()) add_class(classes, "formula");
    if (comments.first != comments.second) add_class(classes, "c");
    // add_class followed by append_number writes fN as one class, e.g. f2 for the second position,
    // which matches the page's .fN rule.
    if (position < frozen_columns_) {
        add_class(classes, "f");
        append_number(classes, position + 1);
    }
}

// What a cell shows, escaped, as a link where its style makes one of its
// text (never without a stylesheet).
void HtmlSheet::append_shown(std::string& out, const Cell::View& cell, std::optional<std::size_t> style,
                             std::string_view shown) const {
    const CellValue& value = cell.value();
    // Values other than text, styles with no link, and plain pages get just the escaped text.
    if (!page_ || !page_->style(style).link || value.kind() != ValueKind::text) return append_escaped(out, shown);
    std::string href;
    const std::optional<bool> external = page_->append_link(href, value.as_text());
    // nullopt from append_link means the text makes no link; true marks an external URL, which
    // gets rel.
    if (!external) return append_escaped(out, shown);
    out += "<a href=\"";
    out += href;
    out += *external ? "\" rel=\"noopener noreferrer\">" : "\">";
    append_escaped(out, shown);
    out += "</a>";
}

// The title shown on hover: the formula, then each comment, on lines of
// their own.
void HtmlSheet::append_title(std::string& out, std::string_view formula, CommentRange comments) {
    if (formula.empty() && comments.first == comments.second) return;
    out += " title=\"";
    if (!formula.empty()) {
        // A formula stored without = gets one, so the title reads like a formula as typed.
        if (!formula.starts_with('=')) out += '=';
        append_escaped(out, formula);
    }
    for (auto comment = comments.first; comment != comments.second; ++comment) {
        // &#10; is an escaped newline, which puts each entry on a line of its own in the tooltip.
        if (!formula.empty() || comment != comments.first) out += "&#10;";
        append_escaped(out, comment->title);
    }
    out += '"';
}

HtmlSheet::CommentRange HtmlSheet::comments_at(Coordinate at) const {
    // equal_range compares only the row and column, so all the comments on one cell come back
    // together.
    if (comments_.empty()) return {comments_.end(), comments_.end()};
    return std::equal_range(comments_.begin(), comments_.end(), PlacedComment{at, {}},
                            [](const PlacedComment& a, const PlacedComment& b) {
                                return std::tie(a.at.row, a.at.column) < std::tie(b.at.row, b.at.column);
                            });
}

}  // namespace tabrix
