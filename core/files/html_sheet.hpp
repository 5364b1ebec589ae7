#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/files/html_styled.hpp"
#include "core/files/piece_out.hpp"
#include "core/structs/document_walk.hpp"

namespace tabrix {

// The table of one sheet in a page of HTML (html.hpp says what it shows),
// written in order: the head, the cells in pieces by their positions in
// sheet order (formatted side by side on the pool), then the tail. A
// stylesheet's page (html_styled.hpp), when there is one, gives the cells
// their shown texts and links, and the table its widths and frozen rows
// and columns.
// The rows and columns a table shows: the cells' and every merged range's,
// so that a title merged over more columns than the data keeps its width.
struct TableExtent {
    Row rows;
    Col columns;
};
TableExtent table_extent(const Sheet::Walk& sheet);

class HtmlSheet {
public:
    // The rows (floor, ceiling] of the table and the cells at positions
    // [first, last) within them: a styled table's frozen rows are one part,
    // in its sticky head, and the rest another.
    struct Part {
        std::size_t first, last;
        Row floor, ceiling;
    };

    HtmlSheet(const Sheet::Walk& sheet, const StyledPage* page, std::size_t index);

    bool empty() const { return rows_ == 0 || shown_columns_.empty(); }
    // The frozen rows, then the rest; one part without frozen rows.
    std::vector<Part> parts() const;
    // The shown columns frozen at the left.
    std::size_t frozen_columns() const { return frozen_columns_; }

    void write_head(std::string& out) const;
    // Between the parts: the end of the sticky head.
    void write_between(std::string& out) const;
    void write_tail(std::string& out) const;
    // The cells at positions [first, last) of `part`, with the shown rows
    // between them, starting where the cells before them left the table.
    void format(std::size_t first, std::size_t last, const Part& part, GappedPiece& piece) const;
    // Ends the part after its last cell: the rest of its shown rows.
    void finish(PieceOut& out, const Part& part) const;
    // Puts down rows without cells: `count` rows from `first_row`, the
    // hidden ones left out.
    void write_rows(PieceOut& out, std::uint64_t first_row, std::uint64_t count) const;

private:
    struct PlacedComment {
        Coordinate at;
        std::string title;
    };
    using CommentRange =
        std::pair<std::vector<PlacedComment>::const_iterator, std::vector<PlacedComment>::const_iterator>;

    // A merged range laid over the shown rows and columns.
    struct ShownMerge {
        Row first_row, last_row;                // as clipped
        std::size_t first_column, last_column;  // shown column positions
        Row anchor_row;                         // its first shown row
        std::uint64_t rowspan;
    };

    // Where a piece stands: the row begun (0 before the first), the next
    // shown column position of it, and how its columns are taken.
    struct RowState {
        Row row = 0;
        std::size_t next = 0;
        std::vector<std::int32_t> taken;
    };

    bool shown(Coordinate at) const;
    bool row_hidden(Row row) const;
    std::uint64_t hidden_rows_within(Row first, Row last) const;
    void add_merge(const MergedRange& range);
    RowState state_before(std::size_t first, const Part& part) const;
    void gap(GappedPiece& piece, std::uint64_t from, Row row) const;
    void take_columns(RowState& state) const;
    void begin_row(std::string& out, Row row, RowState& state) const;
    void cells_until(std::string& out, RowState& state, std::size_t position) const;
    void end_row(std::string& out, RowState& state) const;
    void write_cell(std::string& out, const RowState& state, std::size_t position, const Cell::View* cell) const;
    void append_classes(std::string& classes, std::size_t position, const Cell::View* cell,
                        std::string_view formula, CommentRange comments) const;
    void append_shown(std::string& out, const Cell::View& cell, std::optional<std::size_t> style,
                      std::string_view shown) const;
    // A shown column's width in characters (the default where the sheet's
    // cannot be laid out), and as a <col> takes it.
    double shown_width(std::size_t position) const;
    void append_width(std::string& out, std::size_t position) const;
    void open_styled_table(std::string& out) const;
    static void append_title(std::string& out, std::string_view formula, CommentRange comments);
    CommentRange comments_at(Coordinate at) const;

    // Rows of this many cells and more are left out of a piece (GappedPiece).
    static constexpr std::uint64_t kInlineRowCells = 1 << 14;

    const Sheet::Walk& sheet_;
    const StyledPage* page_;
    std::size_t index_;
    const StyledSheet* styled_ = nullptr;
    Row rows_ = 0;
    Row frozen_rows_ = 0;
    std::size_t frozen_columns_ = 0;
    std::vector<std::pair<Col, double>> shown_columns_;  // with their widths
    std::vector<std::int32_t> position_;                  // by column up to max_column: shown position, or -1
    std::vector<Row> hidden_rows_;
    std::vector<PlacedComment> comments_;  // by coordinate
    std::vector<ShownMerge> merges_;
};

}  // namespace tabrix
