#pragma once

#include <atomic>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/unordered/unordered_flat_map.hpp>

#include "core/shared.hpp"
#include "core/structs/cell.hpp"
#include "core/structs/merge_cells.hpp"

namespace tabrix {

inline constexpr double kDefaultRowHeight = 20.0;
inline constexpr double kDefaultColumnWidth = 22.5;

// The rectangle a range query covers when a bound is not given.
inline constexpr Row kDefaultStartRow = 1;
inline constexpr Row kDefaultEndRow = 1048576;
inline constexpr Col kDefaultStartCol = 1;
inline constexpr Col kDefaultEndCol = 16384;

struct RangeBounds {
    std::optional<Row> start_row;
    std::optional<Row> end_row;
    std::optional<Col> start_col;
    std::optional<Col> end_col;
};

struct RowEntry {
    Row row_num = 0;
    double height = kDefaultRowHeight;
    bool hidden = false;
};

struct ColumnEntry {
    Col col_num = 0;
    double width = kDefaultColumnWidth;
    bool hidden = false;
};

// A note with an author attached to a coordinate; shared between a sheet and
// its copies.
class Comment : public SharedRecord {
public:
    Comment(Coordinate coordinate, std::string text, std::string author)
        : coordinate_(coordinate), text_(std::move(text)), author_(std::move(author)) {}

    Coordinate coordinate() const;
    std::string text() const;
    std::string author() const;
    void set_text(std::string_view text);
    void set_author(std::string_view author);

    struct Snapshot {
        Coordinate coordinate;
        std::string author;
        std::string text;
    };
    Snapshot snapshot() const;

private:
    Coordinate coordinate_;
    std::string text_;
    std::string author_;
};

using CellMap = boost::unordered_flat_map<std::uint64_t, Shared<Cell>>;

// One worksheet. Every member takes the sheet's lock (and, after it, cell
// locks); the coordinate key of a cell's entry follows the cell when rows or
// columns are deleted.
class Sheet : public SharedRecord {
public:
    Sheet(std::string name, std::string sheet_state);
    // The copy made by a book: own layout, shared cell and comment records.
    Sheet(const Sheet& source);

    std::string name() const;
    void set_name(std::string_view name);
    std::string sheet_state() const;
    void set_sheet_state(std::string_view state);

    // Finds or creates the cell; a value text types it by inference, no value
    // text sets the data type "s".
    Shared<Cell> cell(Coordinate coordinate, std::optional<std::string_view> value);
    std::string get_value_cell(Coordinate coordinate) const;
    std::vector<Shared<Cell>> cells() const;  // by row, then column
    std::vector<Shared<Cell>> cells_in_range(const RangeBounds& bounds) const;
    Row max_row() const;
    Col max_column() const;
    std::size_t cell_count() const;

    void add_merge_cells(const MergedRange& range);
    std::vector<MergedRange> merge_cells() const;

    void add_comment(Coordinate coordinate, std::string_view text, std::string_view author);
    std::vector<Shared<Comment>> comments() const;

    void set_height_row(Row row, double height);
    void set_hidden_row(Row row, bool hidden);
    void set_width_column(Col column, double width);
    void set_hidden_column(Col column, bool hidden);
    double get_height_by_row(Row row) const;
    bool get_hidden_by_row(Row row) const;
    double get_width_by_column(Col column) const;
    bool get_hidden_by_column(Col column) const;

    // Deletes the band [idx, idx + amount) and closes the gap; a band past the
    // end of the numeric range reaches to its end.
    void delete_rows(Row idx, Row amount);
    void delete_cols(Col idx, Col amount);

private:
    friend class DocumentWriter;

    // With the sheet's lock held: the cells for which keep(coordinate) holds,
    // ordered by the coordinates the cells themselves hold.
    template <class Keep>
    std::vector<Cell*> sorted_cells_locked(Keep keep) const;
    std::vector<Cell*> all_cells_sorted_locked() const;
    static std::vector<Shared<Cell>> share_all(const std::vector<Cell*>& cells);
    // The coordinate a cell of the store holds, read from its key when no
    // other sheet can have moved it.
    Coordinate coordinate_of(std::uint64_t key, const Cell& cell) const;
    template <class Position, class Shifted>
    void delete_band(std::uint64_t idx, std::uint64_t amount, Position position, Shifted shifted);

    std::string name_;
    std::string sheet_state_;
    std::vector<MergedRange> merge_cells_;
    CellMap cells_;
    boost::unordered_flat_map<Row, RowEntry> rows_;
    boost::unordered_flat_map<Col, ColumnEntry> columns_;
    std::vector<Shared<Comment>> comments_;
    // Set for good once this sheet was copied or is a copy: its cells are
    // then shared, and row or column deletion in another sheet can move them
    // under this sheet's keys, so their own coordinates must be read.
    mutable std::atomic<bool> shares_cells_{false};
};

}  // namespace tabrix
