#pragma once

#include <cstddef>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <boost/unordered/unordered_flat_map.hpp>

#include "core/memory/shared.hpp"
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

// A comment as a writer reads it: seen in place under the comment's read
// lock, so valid only while that is held.
struct CommentView {
    Coordinate at;
    std::string_view author;
    std::string_view text;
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

    // Calls read(const CommentView&) under the read lock and returns what it returns.
    template <class Read>
    auto read(Read read) const {
        ReadLock lock(this->lock());
        return read(CommentView{coordinate_, author_, text_});
    }

private:
    Coordinate coordinate_;
    std::string text_;
    std::string author_;
};

// Every field of a sheet as a whole document or a pickled book gives it.
struct SheetContent {
    std::string name;
    std::string sheet_state;
    std::vector<MergedRange> merge_cells;
    std::vector<PlacedCell> cells;  // a later cell at the same coordinate wins
    std::vector<RowEntry> rows;
    std::vector<ColumnEntry> columns;
    std::vector<Shared<Comment>> comments;
};

class Sheet;

// The sheets that share cell records because one was copied from another,
// copies of copies included: made on the first copy of a sheet and joined by
// every copy of a member; a sheet stays in its family until it is freed.
//
// Every store files each cell under the coordinate the cell holds, in every
// sheet. So when rows or columns are deleted in one member, the deleting
// sheet keeps the records it moves and moves them, and every other member
// that files one of them under the key it leaves gets, in its place, a clone
// made before the move: one clone a record, shared by all those members, so
// they keep sharing among themselves what they shared before. Cells that do
// not move stay shared by all. Every handle follows its record: a Python
// Cell object or a search result over a moved cell follows the deleting
// sheet's cell to its new coordinate, whichever sheet it came from.
//
// The family's lock comes after the book's and before any sheet's: it guards
// `members` and lets one deletion at a time hold several members' locks.
class CopyFamily : public SharedRecord {
public:
    std::vector<Sheet*> members;
};

// One worksheet. Every member takes the sheet's lock (and, after it, cell
// locks); the coordinate key of a cell's entry follows the cell when rows or
// columns are deleted.
class Sheet : public SharedRecord {
public:
    // What the writers read of a sheet, under its read lock: document_walk.hpp.
    class Walk;

    Sheet(std::string name, std::string sheet_state);
    // The copy made by a book: own layout, shared cell and comment records;
    // it joins the source's copy family.
    explicit Sheet(Sheet& source);
    // A sheet of its own with every field of `content`.
    explicit Sheet(SheetContent content);
    ~Sheet();

    std::string name() const;
    void set_name(std::string_view name);
    std::string sheet_state() const;
    void set_sheet_state(std::string_view state);

    // Finds or creates the cell; a value text types it by inference, no value
    // text sets the data type "s".
    Shared<Cell> cell(Coordinate coordinate, std::optional<std::string_view> value);
    std::string get_value_cell(Coordinate coordinate) const;
    // The cell filed at the coordinate, or null, found with no lock at all: a
    // caller may use it, and read the cell, only while no writer can run. The
    // bindings can, under the interpreter lock: every change to a sheet or a
    // cell is made with that lock held (and never releases it), while the
    // threads that run with it released only read.
    // Reads by coordinate mostly walk along a row: the row found last is
    // kept, and used while the store's generation says it has not moved.
    const Cell* peek_cell(Coordinate coordinate) const {
        if (peeked_.cells == nullptr || peeked_.row != coordinate.row || peeked_.generation != cells_.generation()) {
            const RowCells* cells = cells_.find_row(coordinate.row);
            if (cells == nullptr) return nullptr;
            peeked_ = {cells_.generation(), coordinate.row, cells};
        }
        return peeked_.cells->find(coordinate.column);
    }
    // Files cells in the order a document lists them, each in place of any
    // cell filed at its coordinate before, so that a later one wins.
    void put_cells(std::vector<PlacedCell> cells);
    // Takes `cells` as the cells of a sheet that holds none yet.
    void take_cells(CellStore cells);
    // A bulk put, in one change: each of `cells` (made for it, seen by no
    // one else) gives its value to the cell filed at its coordinate, as
    // Cell::take_put says, or is filed there itself; into a sheet of no
    // cells, the store is taken whole. All or none: a failure leaves the
    // sheet as it was.
    void put_values(CellStore cells);
    // The sheet the document reader makes of this one's fields (name, state,
    // merged ranges and a document copy of every cell), read under its lock
    // but with no lock of its cells: only while no writer can run, as
    // peek_cell says. Two atomic operations a cell were a sixteenth of it.
    Shared<Sheet> peek_document_copy() const;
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
    enum class Axis { rows, columns };

    // With the sheet's lock held: visit(Cell*) for the cells inside the
    // bounds, by row, then column.
    template <class Visit>
    void visit_in_order_locked(const RangeBounds& bounds, Visit visit) const {
        cells_.visit_in_order(bounds.start_row, bounds.end_row, bounds.start_col, bounds.end_col,
                              [&](Coordinate, Cell* cell) { visit(cell); });
    }
    // The family, made with this sheet as its first member if it has none.
    Shared<CopyFamily> family();
    void delete_band(Axis axis, std::uint64_t idx, std::uint64_t amount);
    void delete_band_in_family(CopyFamily& family, Axis axis, std::uint64_t idx, std::uint64_t amount);
    void delete_band_in_store(Axis axis, std::uint64_t idx, std::uint64_t amount);

    std::string name_;
    std::string sheet_state_;
    std::vector<MergedRange> merge_cells_;
    CellStore cells_;
    // The row peek_cell found last, written like it under the interpreter
    // lock alone; a copy of a sheet starts with none.
    struct PeekedRow {
        std::uint64_t generation = 0;
        Row row = 0;
        const RowCells* cells = nullptr;
    };
    mutable PeekedRow peeked_;
    boost::unordered_flat_map<Row, RowEntry> rows_;
    boost::unordered_flat_map<Col, ColumnEntry> columns_;
    std::vector<Shared<Comment>> comments_;
    // Set once, under the sheet's lock, and kept for the sheet's life.
    Shared<CopyFamily> family_;
};

}  // namespace tabrix
