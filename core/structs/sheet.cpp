#include "core/structs/sheet.hpp"

#include <algorithm>
#include <limits>

#include "core/key_sort.hpp"
#include "core/structs/cell_store.hpp"
#include "core/parallel.hpp"

namespace tabrix {

// ---- Comment ----

Coordinate Comment::coordinate() const {
    ReadLock lock(this->lock());
    return coordinate_;
}

std::string Comment::text() const {
    ReadLock lock(this->lock());
    return text_;
}

std::string Comment::author() const {
    ReadLock lock(this->lock());
    return author_;
}

void Comment::set_text(std::string_view text) {
    WriteLock lock(this->lock());
    text_.assign(text);
}

void Comment::set_author(std::string_view author) {
    WriteLock lock(this->lock());
    author_.assign(author);
}

Comment::Snapshot Comment::snapshot() const {
    ReadLock lock(this->lock());
    return {coordinate_, author_, text_};
}

// ---- Sheet ----

Sheet::Sheet(std::string name, std::string sheet_state)
    : name_(std::move(name)), sheet_state_(std::move(sheet_state)) {}

Sheet::Sheet(const Sheet& source) : SharedRecord(source), shares_cells_(true) {
    ReadLock lock(source.lock());
    source.shares_cells_.store(true, std::memory_order_relaxed);
    name_ = source.name_;
    sheet_state_ = source.sheet_state_;
    merge_cells_ = source.merge_cells_;
    cells_ = source.cells_;
    rows_ = source.rows_;
    columns_ = source.columns_;
    comments_ = source.comments_;
}

std::string Sheet::name() const {
    ReadLock lock(this->lock());
    return name_;
}

void Sheet::set_name(std::string_view name) {
    WriteLock lock(this->lock());
    name_.assign(name);
}

std::string Sheet::sheet_state() const {
    ReadLock lock(this->lock());
    return sheet_state_;
}

void Sheet::set_sheet_state(std::string_view state) {
    WriteLock lock(this->lock());
    sheet_state_.assign(state);
}

Shared<Cell> Sheet::cell(Coordinate coordinate, std::optional<std::string_view> value) {
    WriteLock lock(this->lock());
    Cell* cell = cells_.find_or_insert(coordinate, [&] { return Shared<Cell>::make(coordinate, CellValue()); });
    if (value) {
        cell->assign_text(*value);
    } else {
        cell->mark_as_text();
    }
    return Shared<Cell>::share(cell);
}

namespace {

// How many rows cells listed by row, then column, hold; none when they are
// listed in any other order, or one coordinate twice.
std::optional<std::size_t> rows_in_order(std::span<const PlacedCell> cells) {
    std::size_t rows = 0;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i > 0 && cells[i].at.key() <= cells[i - 1].at.key()) return std::nullopt;
        rows += i == 0 || cells[i].at.row != cells[i - 1].at.row;
    }
    return rows;
}

// The length of the run of cells of the first cell's row.
std::size_t row_length(std::span<const PlacedCell> cells) {
    const Row row = cells.front().at.row;
    std::size_t length = 1;
    while (length < cells.size() && cells[length].at.row == row) ++length;
    return length;
}

}  // namespace

void Sheet::put_cells(std::vector<PlacedCell> cells) {
    WriteLock lock(this->lock());
    // Documents written by this module list their cells by row, then
    // column: every row then goes in whole, in one block, with no search.
    const std::optional<std::size_t> rows = rows_in_order(cells);
    if (cells_.empty() && rows) {
        cells_.reserve_rows(*rows);
        for (std::span<PlacedCell> rest(cells); !rest.empty();) {
            const std::span<PlacedCell> row = rest.first(row_length(rest));
            cells_.add_row(row);
            rest = rest.subspan(row.size());
        }
        return;
    }
    for (PlacedCell& placed : cells) cells_.put(placed.at, std::move(placed.cell));
}

Shared<Sheet> Sheet::document_copy() const {
    ReadLock lock(this->lock());
    auto copy = Shared<Sheet>::make(name_, sheet_state_);
    copy->merge_cells_ = merge_cells_;
    std::vector<PlacedCell> cells;
    cells.reserve(cells_.size());
    visit_in_order_locked(RangeBounds{}, [&](Cell* cell) { cells.push_back(cell->document_copy()); });
    copy->put_cells(std::move(cells));
    return copy;
}

std::string Sheet::get_value_cell(Coordinate coordinate) const {
    ReadLock lock(this->lock());
    const Cell* cell = cells_.find(coordinate);
    return cell == nullptr ? std::string() : cell->text_form();
}

Shared<Cell> Sheet::find_cell(Coordinate coordinate) const {
    ReadLock lock(this->lock());
    Cell* cell = cells_.find(coordinate);
    return cell == nullptr ? Shared<Cell>() : Shared<Cell>::share(cell);
}

std::vector<Shared<Cell>> Sheet::cells_within(const RangeBounds& bounds) const {
    ReadLock lock(this->lock());
    std::vector<Shared<Cell>> cells;
    cells.reserve(cells_.size());
    visit_in_order_locked(bounds, [&](Cell* cell) { cells.push_back(Shared<Cell>::share(cell)); });
    return cells;
}

std::vector<Shared<Cell>> Sheet::cells() const { return cells_within(RangeBounds{}); }

std::vector<Shared<Cell>> Sheet::cells_at(std::span<const Coordinate> coordinates) const {
    ReadLock lock(this->lock());
    std::vector<Shared<Cell>> found;
    for (const Coordinate at : coordinates) {
        if (Cell* cell = cells_.find(at)) found.push_back(Shared<Cell>::share(cell));
    }
    return found;
}

std::vector<Shared<Cell>> Sheet::cells_in_range(std::optional<Row> start_row, std::optional<Row> end_row,
                                                std::optional<Col> start_col, std::optional<Col> end_col) const {
    return cells_within({start_row.value_or(kDefaultStartRow), end_row.value_or(kDefaultEndRow),
                         start_col.value_or(kDefaultStartCol), end_col.value_or(kDefaultEndCol)});
}

Row Sheet::max_row() const {
    ReadLock lock(this->lock());
    if (!shares_cells()) return cells_.max_row();
    Row highest = 0;
    cells_.visit([&](Coordinate, Cell* cell) { highest = std::max(highest, cell->coordinate().row); });
    return highest;
}

Col Sheet::max_column() const {
    ReadLock lock(this->lock());
    if (!shares_cells()) return cells_.max_column();
    Col highest = 0;
    cells_.visit([&](Coordinate, Cell* cell) { highest = std::max(highest, cell->coordinate().column); });
    return highest;
}

std::size_t Sheet::cell_count() const {
    ReadLock lock(this->lock());
    return cells_.size();
}

void Sheet::add_merge_cells(const MergedRange& range) {
    WriteLock lock(this->lock());
    merge_cells_.push_back(range);
}

std::vector<MergedRange> Sheet::merge_cells() const {
    ReadLock lock(this->lock());
    return merge_cells_;
}

void Sheet::add_comment(Coordinate coordinate, std::string_view text, std::string_view author) {
    WriteLock lock(this->lock());
    comments_.push_back(Shared<Comment>::make(coordinate, std::string(text), std::string(author)));
}

std::vector<Shared<Comment>> Sheet::comments() const {
    ReadLock lock(this->lock());
    return comments_;
}

void Sheet::set_height_row(Row row, double height) {
    WriteLock lock(this->lock());
    rows_.try_emplace(row, RowEntry{row}).first->second.height = height;
}

void Sheet::set_hidden_row(Row row, bool hidden) {
    WriteLock lock(this->lock());
    rows_.try_emplace(row, RowEntry{row}).first->second.hidden = hidden;
}

void Sheet::set_width_column(Col column, double width) {
    WriteLock lock(this->lock());
    columns_.try_emplace(column, ColumnEntry{column}).first->second.width = width;
}

void Sheet::set_hidden_column(Col column, bool hidden) {
    WriteLock lock(this->lock());
    columns_.try_emplace(column, ColumnEntry{column}).first->second.hidden = hidden;
}

double Sheet::get_height_by_row(Row row) const {
    ReadLock lock(this->lock());
    auto found = rows_.find(row);
    return found == rows_.end() ? kDefaultRowHeight : found->second.height;
}

bool Sheet::get_hidden_by_row(Row row) const {
    ReadLock lock(this->lock());
    auto found = rows_.find(row);
    return found != rows_.end() && found->second.hidden;
}

double Sheet::get_width_by_column(Col column) const {
    ReadLock lock(this->lock());
    auto found = columns_.find(column);
    return found == columns_.end() ? kDefaultColumnWidth : found->second.width;
}

bool Sheet::get_hidden_by_column(Col column) const {
    ReadLock lock(this->lock());
    auto found = columns_.find(column);
    return found != columns_.end() && found->second.hidden;
}

// A sheet that shares its cells with a copy may hold cells that deletion in
// the other sheet has moved: it judges each cell by the coordinate it holds,
// and a cell that does not move keeps its place. Positions are compared in
// 64 bits, so a band that runs past the numeric range reaches to its end.
template <class Position, class Shifted>
void Sheet::delete_band_in_shared_cells(std::uint64_t idx, std::uint64_t amount, Position position,
                                        Shifted shifted) {
    const std::uint64_t end = idx + amount;
    cells_.refile([&](Coordinate key, Cell& cell) -> std::optional<Coordinate> {
        const Coordinate at = cell.coordinate();
        const std::uint64_t place = position(at);
        if (place >= idx && place < end) return std::nullopt;
        if (place <= idx) return key;
        const Coordinate moved = shifted(at, amount);
        cell.move_to(moved);
        return moved;
    });
}

void Sheet::delete_rows(Row idx, Row amount) {
    WriteLock lock(this->lock());
    if (amount == 0) return;
    if (!shares_cells()) return cells_.delete_rows(idx, amount);
    delete_band_in_shared_cells(
        idx, amount, [](Coordinate c) { return c.row; },
        [](Coordinate c, std::uint64_t by) { return Coordinate{static_cast<Row>(c.row - by), c.column}; });
}

void Sheet::delete_cols(Col idx, Col amount) {
    WriteLock lock(this->lock());
    if (amount == 0) return;
    if (!shares_cells()) return cells_.delete_cols(idx, amount);
    delete_band_in_shared_cells(
        idx, amount, [](Coordinate c) { return c.column; },
        [](Coordinate c, std::uint64_t by) { return Coordinate{c.row, static_cast<Col>(c.column - by)}; });
}

}  // namespace tabrix
