#pragma once

#include <atomic>
#include <cstddef>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <boost/unordered/unordered_flat_map.hpp>

#include "core/key_sort.hpp"
#include "core/parallel.hpp"
#include "core/shared.hpp"
#include "core/structs/cell.hpp"
#include "core/structs/cell_store.hpp"
#include "core/structs/merge_cells.hpp"

namespace tabrix {

inline constexpr double kDefaultRowHeight = 20.0;
inline constexpr double kDefaultColumnWidth = 22.5;

// The rectangle a range query covers when a bound is not given.
inline constexpr Row kDefaultStartRow = 1;
inline constexpr Row kDefaultEndRow = 1048576;
inline constexpr Col kDefaultStartCol = 1;
inline constexpr Col kDefaultEndCol = 16384;

// An inclusive rectangle; the whole coordinate space by default.
struct RangeBounds {
    Row start_row = 0;
    Row end_row = std::numeric_limits<Row>::max();
    Col start_col = 0;
    Col end_col = std::numeric_limits<Col>::max();

    bool contains(Coordinate at) const {
        return start_row <= at.row && at.row <= end_row && start_col <= at.column && at.column <= end_col;
    }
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
    // Files cells in the order a document lists them, each in place of any
    // cell filed at its coordinate before, so that a later one wins.
    void put_cells(std::vector<PlacedCell> cells);
    // The sheet the document reader makes of this one's fields (name, state,
    // merged ranges and a document copy of every cell), read under its lock.
    Shared<Sheet> document_copy() const;
    std::vector<Shared<Cell>> cells() const;  // by row, then column
    // The cells inside the bounds; a bound not given takes the default
    // rectangle rows 1 to 1048576, columns 1 to 16384.
    std::vector<Shared<Cell>> cells_in_range(std::optional<Row> start_row, std::optional<Row> end_row,
                                             std::optional<Col> start_col, std::optional<Col> end_col) const;
    Row max_row() const;
    Col max_column() const;
    std::size_t cell_count() const;
    // The cells inside the bounds, all four inclusive, by row then column.
    std::vector<Shared<Cell>> cells_within(const RangeBounds& bounds) const;
    // The cells filed at the coordinates, in their order, found under one
    // lock like find_cell; a coordinate without a cell gives nothing.
    std::vector<Shared<Cell>> cells_at(std::span<const Coordinate> coordinates) const;
    // The cell filed at the coordinate, or null: one look-up, no scan.
    Shared<Cell> find_cell(Coordinate coordinate) const;
    // Calls run(std::span<Cell* const>) with the cells in sheet order and
    // returns what it returns; the sheet's read lock is held from gathering
    // the cells until the search is done, which keeps them alive.
    template <class Search>
    auto search(Search run) const {
        ReadLock lock(this->lock());
        std::vector<Cell*> cells;
        cells.reserve(cells_.size());
        visit_in_order_locked(RangeBounds{}, [&](Cell* cell) { cells.push_back(cell); });
        return run(std::span<Cell* const>(cells));
    }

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

    // With the sheet's lock held: visit(Cell*) for the cells inside the
    // bounds, ordered by the coordinates the cells themselves hold.
    template <class Visit>
    void visit_in_order_locked(const RangeBounds& bounds, Visit visit) const;
    bool shares_cells() const { return shares_cells_.load(std::memory_order_relaxed); }
    template <class Position, class Shifted>
    void delete_band_in_shared_cells(std::uint64_t idx, std::uint64_t amount, Position position, Shifted shifted);

    std::string name_;
    std::string sheet_state_;
    std::vector<MergedRange> merge_cells_;
    CellStore cells_;
    boost::unordered_flat_map<Row, RowEntry> rows_;
    boost::unordered_flat_map<Col, ColumnEntry> columns_;
    std::vector<Shared<Comment>> comments_;
    // Set for good once this sheet was copied or is a copy: its cells are
    // then shared, and row or column deletion in another sheet can move them
    // under this sheet's keys, so their own coordinates must be read.
    mutable std::atomic<bool> shares_cells_{false};
};

template <class Visit>
void Sheet::visit_in_order_locked(const RangeBounds& bounds, Visit visit) const {
    if (!shares_cells()) {
        // Every cell is filed under its own coordinate.
        cells_.visit_in_order(bounds.start_row, bounds.end_row, bounds.start_col, bounds.end_col,
                              [&](Coordinate, Cell* cell) { visit(cell); });
        return;
    }
    // Row or column deletion in a sheet that shares these cells may have
    // moved them: order them by what they hold.
    std::vector<Cell*> all;
    all.reserve(cells_.size());
    cells_.visit([&](Coordinate, Cell* cell) { all.push_back(cell); });
    struct Keyed {
        std::uint64_t key;
        Cell* cell;
    };
    auto kept = parallel::filter_map<Keyed>(all, [&](Cell* cell) -> std::optional<Keyed> {
        const Coordinate at = cell->coordinate();
        if (!bounds.contains(at)) return std::nullopt;
        return Keyed{at.key(), cell};
    });
    sort_by_key(kept);
    for (const Keyed& item : kept) visit(item.cell);
}

}  // namespace tabrix
