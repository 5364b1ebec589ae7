#include "core/files/html.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/files/piece_out.hpp"
#include "core/files/shown_area.hpp"
#include "core/text/numbers.hpp"
#include "core/utils.hpp"

namespace tabrix {
namespace {

// ---- text ----

// & < > " ' as character references: safe in text and in quoted attributes.
void append_escaped(std::string& out, std::string_view text) {
    for (std::size_t special; (special = text.find_first_of("&<>\"'")) != std::string_view::npos;
         text.remove_prefix(special + 1)) {
        out.append(text.data(), special);
        switch (text[special]) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += "&#39;"; break;
        }
    }
    out += text;
}

void append_style_class(std::string& out, std::string_view style) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += "s-";
    for (const char c : style) {
        const auto byte = static_cast<unsigned char>(c);
        const bool kept = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                          (byte >= '0' && byte <= '9') || byte == '-';
        if (kept) {
            out += c;
        } else {
            out += '_';
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
        }
    }
}

void append_number(std::string& out, std::uint64_t value) { out += std::to_string(value); }

// ";height:20.0pt", or nothing for a size a browser cannot take.
void append_size(std::string& out, std::string_view property, double size, std::string_view unit) {
    if (!std::isfinite(size) || size < 0) return;
    out += property;
    append_float_text(out, size);
    out += unit;
}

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

// A cell's formula when it has no value to show: tabrix never computes
// one, so the page can only say that there is a formula. Empty otherwise.
std::string_view uncomputed_formula(const Cell::View* cell) {
    if (cell == nullptr || cell->value().kind() != ValueKind::empty) return {};
    const std::optional<std::string_view> formula = cell->formula();
    return formula && *formula != "=" ? *formula : std::string_view();
}

void add_class(std::string& classes, std::string_view name) {
    if (!classes.empty()) classes += ' ';
    classes += name;
}

// ---- one sheet ----

struct PlacedComment {
    Coordinate at;
    std::string title;
};
using CommentRange = std::pair<std::vector<PlacedComment>::const_iterator, std::vector<PlacedComment>::const_iterator>;

// A merged range laid over the shown rows and columns.
struct ShownMerge {
    Row first_row, last_row;        // as clipped
    std::size_t first_column, last_column;  // shown column positions
    Row anchor_row;                 // its first shown row
    std::uint64_t rowspan;
};

// How a row's shown columns are taken: a cell of its own, covered by a
// merged range, or the anchor of one (its index).
constexpr std::int32_t kOwn = -1;
constexpr std::int32_t kCovered = -2;

// Where a piece stands: the row begun (0 before the first), the next shown
// column position of it, and how its columns are taken.
struct RowState {
    Row row = 0;
    std::size_t next = 0;
    std::vector<std::int32_t> taken;
};

// The rows and columns a table shows: the cells' and every merged range's,
// so that a title merged over more columns than the data keeps its width.
struct TableExtent {
    Row rows;
    Col columns;
};

TableExtent table_extent(const Sheet::Walk& sheet) {
    TableExtent extent{sheet.max_row(), sheet.max_column()};
    for (const MergedRange& range : sheet.merge_cells()) {
        extent.rows = std::max({extent.rows, range.start_row, range.end_row});
        extent.columns = std::max({extent.columns, range.start_col, range.end_col});
    }
    return extent;
}

class HtmlSheet {
public:
    explicit HtmlSheet(const Sheet::Walk& sheet) : sheet_(sheet) {
        const auto [rows, columns] = table_extent(sheet);
        rows_ = rows;
        position_.assign(std::size_t{columns} + 1, -1);
        auto column_entry = sheet.columns().begin();
        for (std::uint32_t column = 1; column <= columns; ++column) {
            while (column_entry != sheet.columns().end() && column_entry->col_num < column) ++column_entry;
            const bool has_entry = column_entry != sheet.columns().end() && column_entry->col_num == column;
            if (has_entry && column_entry->hidden) continue;
            position_[column] = static_cast<std::int32_t>(shown_columns_.size());
            shown_columns_.push_back({static_cast<Col>(column), has_entry ? column_entry->width : sheet.default_width()});
        }
        for (const RowEntry& entry : sheet.rows()) {
            if (entry.hidden) hidden_rows_.push_back(entry.row_num);
        }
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
        std::stable_sort(comments_.begin(), comments_.end(), [](const PlacedComment& a, const PlacedComment& b) {
            return std::tie(a.at.row, a.at.column) < std::tie(b.at.row, b.at.column);
        });
        for (const MergedRange& range : sheet.merge_cells()) add_merge(range);
    }

    bool empty() const { return rows_ == 0 || shown_columns_.empty(); }

    void write_head(std::string& out) const {
        out += "<section>\n<h2>";
        append_escaped(out, sheet_.name());
        out += "</h2>\n";
        if (empty()) return;
        out += "<table class=\"sheet\">\n<colgroup><col style=\"width:6ch\">";
        for (const auto& [column, width] : shown_columns_) {
            out += "<col";
            std::string style;
            append_size(style, "width:", width, "ch");
            if (!style.empty()) {
                out += " style=\"";
                out += style;
                out += '"';
            }
            out += '>';
        }
        out += "</colgroup>\n<thead><tr><th></th>";
        for (const auto& shown : shown_columns_) {
            out += "<th>";
            char letters[8];
            write_column_letters(letters, shown.first);
            out.append(letters, column_letters_size(shown.first));
            out += "</th>";
        }
        out += "</tr></thead>\n<tbody>\n";
    }

    void write_tail(std::string& out) const { out += empty() ? "</section>\n" : "</tbody></table>\n</section>\n"; }

    // The cells at positions [first, last) of the sheet, with the shown rows
    // between them, starting where the cells before them left the table.
    void format(std::size_t first, std::size_t last, GappedPiece& piece) const {
        RowState state = state_before(first);
        std::string& out = piece.text;
        sheet_.cells(first, last, [&](const Cell::View& cell) {
            const Coordinate at = cell.at();
            if (!shown(at)) return;
            if (at.row != state.row) {
                if (state.row != 0) end_row(out, state);
                gap(piece, state.row + 1, at.row);
                begin_row(out, at.row, state);
            }
            const auto position = static_cast<std::size_t>(position_[at.column]);
            cells_until(out, state, position);
            write_cell(out, state, position, &cell);
            state.next = position + 1;
        });
    }

    // Ends the table after the last cell: the rest of the shown rows.
    void finish(PieceOut& out) const {
        RowState state = state_before(sheet_.cell_count());
        if (state.row != 0) end_row(out.text(), state);
        write_rows(out, std::uint64_t{state.row} + 1, rows_ - state.row);
    }

    // Puts down rows without cells: `count` rows from `first_row`, the
    // hidden ones left out.
    void write_rows(PieceOut& out, std::uint64_t first_row, std::uint64_t count) const {
        RowState state;
        for (std::uint64_t row = first_row; row < first_row + count; ++row) {
            if (row_hidden(static_cast<Row>(row))) continue;
            begin_row(out.text(), static_cast<Row>(row), state);
            end_row(out.text(), state);
            out.rest();
        }
    }

private:
    bool shown(Coordinate at) const {
        return at.row >= 1 && at.row <= rows_ && at.column >= 1 && at.column < position_.size() &&
               position_[at.column] >= 0 && !row_hidden(at.row);
    }

    bool row_hidden(Row row) const { return std::binary_search(hidden_rows_.begin(), hidden_rows_.end(), row); }

    std::uint64_t hidden_rows_within(Row first, Row last) const {
        return static_cast<std::uint64_t>(std::upper_bound(hidden_rows_.begin(), hidden_rows_.end(), last) -
                                          std::lower_bound(hidden_rows_.begin(), hidden_rows_.end(), first));
    }

    void add_merge(const MergedRange& range) {
        const Row first_row = std::max<Row>(1, std::min(range.start_row, range.end_row));
        const Row last_row = std::min(rows_, std::max(range.start_row, range.end_row));
        const Col max_column = static_cast<Col>(position_.size() - 1);
        const Col first_col = std::max<Col>(1, std::min(range.start_col, range.end_col));
        const Col last_col = std::min(max_column, std::max(range.start_col, range.end_col));
        if (first_row > last_row || first_col > last_col) return;
        std::int32_t first_position = -1, last_position = -1;
        for (std::uint32_t column = first_col; column <= last_col; ++column) {
            if (position_[column] < 0) continue;
            if (first_position < 0) first_position = position_[column];
            last_position = position_[column];
        }
        const std::uint64_t rowspan = std::uint64_t{last_row} - first_row + 1 - hidden_rows_within(first_row, last_row);
        if (first_position < 0 || rowspan == 0) return;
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

    // The state after the shown cells before position `first`.
    RowState state_before(std::size_t first) const {
        RowState state;
        for (std::size_t i = first; i-- > 0 && state.row == 0;) {
            sheet_.cells(i, i + 1, [&](const Cell::View& cell) {
                if (!shown(cell.at())) return;
                state.row = cell.at().row;
                state.next = static_cast<std::size_t>(position_[cell.at().column]) + 1;
            });
        }
        if (state.row != 0) take_columns(state);
        return state;
    }

    // The rows after `after` and before `row`, put down here when they are
    // few, else left for the calling thread.
    void gap(GappedPiece& piece, std::uint64_t from, Row row) const {
        if (from >= row) return;
        const std::uint64_t count = row - from;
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

    void take_columns(RowState& state) const {
        state.taken.assign(shown_columns_.size(), kOwn);
        for (std::size_t i = 0; i < merges_.size(); ++i) {
            const ShownMerge& merge = merges_[i];
            if (state.row < merge.first_row || state.row > merge.last_row) continue;
            std::fill(state.taken.begin() + static_cast<std::ptrdiff_t>(merge.first_column),
                      state.taken.begin() + static_cast<std::ptrdiff_t>(merge.last_column) + 1, kCovered);
            if (state.row == merge.anchor_row) state.taken[merge.first_column] = static_cast<std::int32_t>(i);
        }
    }

    void begin_row(std::string& out, Row row, RowState& state) const {
        state.row = row;
        state.next = 0;
        take_columns(state);
        out += "<tr";
        const auto entry = std::lower_bound(sheet_.rows().begin(), sheet_.rows().end(), row,
                                            [](const RowEntry& e, Row r) { return e.row_num < r; });
        std::string style;
        append_size(style, "height:",
                    entry != sheet_.rows().end() && entry->row_num == row ? entry->height : sheet_.default_height(),
                    "pt");
        if (!style.empty()) {
            out += " style=\"";
            out += style;
            out += '"';
        }
        out += "><th>";
        append_number(out, row);
        out += "</th>";
    }

    void cells_until(std::string& out, RowState& state, std::size_t position) const {
        for (; state.next < position; ++state.next) write_cell(out, state, state.next, nullptr);
    }

    void end_row(std::string& out, RowState& state) const {
        cells_until(out, state, shown_columns_.size());
        out += "</tr>\n";
    }

    // One shown column position of the row begun: nothing when a merged
    // range covers it, else a cell with what `cell` holds, if any.
    void write_cell(std::string& out, const RowState& state, std::size_t position, const Cell::View* cell) const {
        const std::int32_t taken = state.taken[position];
        if (taken == kCovered) return;
        const Col column = shown_columns_[position].first;
        const CommentRange comments = comments_at({state.row, column});
        const std::string_view formula = uncomputed_formula(cell);
        std::string classes;
        if (cell != nullptr) {
            if (const auto style = cell->style_id()) append_style_class(classes, *style);
            const ValueKind kind = cell->value().kind();
            if (kind == ValueKind::number || kind == ValueKind::integer || kind == ValueKind::datetime) {
                add_class(classes, "n");
            }
        }
        if (!formula.empty()) add_class(classes, "formula");
        if (comments.first != comments.second) add_class(classes, "c");
        out += "<td";
        if (!classes.empty()) {
            out += " class=\"";
            out += classes;
            out += '"';
        }
        if (taken >= 0) {
            const ShownMerge& merge = merges_[static_cast<std::size_t>(taken)];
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
        if (cell != nullptr) cell->value().with_text_form([&](std::string_view text) { append_escaped(out, text); });
        out += "</td>";
    }

    // The title shown on hover: the formula, then each comment, on lines of
    // their own.
    static void append_title(std::string& out, std::string_view formula, CommentRange comments) {
        if (formula.empty() && comments.first == comments.second) return;
        out += " title=\"";
        if (!formula.empty()) {
            if (!formula.starts_with('=')) out += '=';
            append_escaped(out, formula);
        }
        for (auto comment = comments.first; comment != comments.second; ++comment) {
            if (!formula.empty() || comment != comments.first) out += "&#10;";
            append_escaped(out, comment->title);
        }
        out += '"';
    }

    CommentRange comments_at(Coordinate at) const {
        if (comments_.empty()) return {comments_.end(), comments_.end()};
        return std::equal_range(comments_.begin(), comments_.end(), PlacedComment{at, {}},
                                [](const PlacedComment& a, const PlacedComment& b) {
                                    return std::tie(a.at.row, a.at.column) < std::tie(b.at.row, b.at.column);
                                });
    }

    // Rows of this many cells and more are left out of a piece (GappedPiece).
    static constexpr std::uint64_t kInlineRowCells = 1 << 14;

    const Sheet::Walk& sheet_;
    Row rows_ = 0;
    std::vector<std::pair<Col, double>> shown_columns_;  // with their widths
    std::vector<std::int32_t> position_;                  // by column up to max_column: shown position, or -1
    std::vector<Row> hidden_rows_;
    std::vector<PlacedComment> comments_;  // by coordinate
    std::vector<ShownMerge> merges_;
};

void write_sheet(const Sheet::Walk& sheet, PieceOut& out) {
    const HtmlSheet html(sheet);
    html.write_head(out.text());
    if (!html.empty()) {
        in_order<GappedPiece>(
            sheet.cell_count(),
            [&](std::size_t first, std::size_t last, GappedPiece& piece) { html.format(first, last, piece); },
            [&](GappedPiece& piece) {
                take_gapped(out, piece,
                            [&](std::uint64_t first_row, std::uint64_t count) { html.write_rows(out, first_row, count); });
            });
        html.finish(out);
    }
    html.write_tail(out.text());
    out.rest();
}

void check_table(const Sheet::Walk& sheet, const HtmlOptions& options) {
    const auto [rows, columns] = table_extent(sheet);
    check_shown_area(sheet.name(), rows, columns, options.max_cells);
}

void write_page_head(PieceOut& out, std::string_view title) {
    out.text() += kPageHead;
    out.text() += "<title>";
    append_escaped(out.text(), title);
    out.text() += "</title>\n</head><body>\n";
}

}  // namespace

void write_html(const Book::Walk& walk, ByteSink& sink, const HtmlOptions& options) {
    for (std::size_t i = 0; i < walk.sheet_count(); ++i) check_table(walk.sheet(i), options);
    PieceOut out(sink);
    write_page_head(out, walk.sheet_count() > 0 ? walk.sheet(0).name() : "");
    for (std::size_t i = 0; i < walk.sheet_count(); ++i) write_sheet(walk.sheet(i), out);
    out.text() += "</body></html>\n";
    out.finish();
}

void write_html(const LoneSheetWalk& walk, ByteSink& sink, const HtmlOptions& options) {
    check_table(walk.sheet(), options);
    PieceOut out(sink);
    write_page_head(out, walk.sheet().name());
    write_sheet(walk.sheet(), out);
    out.text() += "</body></html>\n";
    out.finish();
}

}  // namespace tabrix
