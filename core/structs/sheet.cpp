#include "core/structs/sheet.hpp"

#include <algorithm>
#include <limits>

#include "core/key_sort.hpp"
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
    auto [entry, created] = cells_.try_emplace(coordinate.key());
    if (created) entry->second = Shared<Cell>::make(coordinate, CellValue());
    Shared<Cell>& cell = entry->second;
    if (value) {
        cell->assign_text(*value);
    } else {
        cell->mark_as_text();
    }
    return cell;
}

std::string Sheet::get_value_cell(Coordinate coordinate) const {
    ReadLock lock(this->lock());
    auto found = cells_.find(coordinate.key());
    return found == cells_.end() ? std::string() : found->second->text_form();
}

template <class Keep>
std::vector<Cell*> Sheet::sorted_cells_locked(Keep keep) const {
    struct Keyed {
        std::uint64_t key;
        Cell* cell;
    };
    std::vector<Keyed> kept;
    if (!shares_cells_.load(std::memory_order_relaxed)) {
        // Every key is its cell's coordinate: no cell needs to be touched.
        kept.reserve(cells_.size());
        for (const auto& [key, cell] : cells_) {
            if (keep(Coordinate::from_key(key))) kept.push_back({key, cell.get()});
        }
    } else {
        std::vector<Cell*> all;
        all.reserve(cells_.size());
        for (const auto& [key, cell] : cells_) all.push_back(cell.get());
        kept = parallel::filter_map<Keyed>(all, [&](Cell* cell) -> std::optional<Keyed> {
            Coordinate coordinate = cell->coordinate();
            if (!keep(coordinate)) return std::nullopt;
            return Keyed{coordinate.key(), cell};
        });
    }
    sort_by_key(kept);

    std::vector<Cell*> sorted;
    sorted.reserve(kept.size());
    for (const Keyed& item : kept) sorted.push_back(item.cell);
    return sorted;
}

std::vector<Cell*> Sheet::all_cells_sorted_locked() const {
    return sorted_cells_locked([](Coordinate) { return true; });
}

std::vector<Shared<Cell>> Sheet::share_all(const std::vector<Cell*>& cells) {
    std::vector<Shared<Cell>> shared;
    shared.reserve(cells.size());
    for (Cell* cell : cells) shared.push_back(Shared<Cell>::share(cell));
    return shared;
}

std::vector<Shared<Cell>> Sheet::cells() const {
    ReadLock lock(this->lock());
    return share_all(all_cells_sorted_locked());
}

std::vector<Shared<Cell>> Sheet::cells_in_range(const RangeBounds& bounds) const {
    const Row start_row = bounds.start_row.value_or(kDefaultStartRow);
    const Row end_row = bounds.end_row.value_or(kDefaultEndRow);
    const Col start_col = bounds.start_col.value_or(kDefaultStartCol);
    const Col end_col = bounds.end_col.value_or(kDefaultEndCol);
    ReadLock lock(this->lock());
    return share_all(sorted_cells_locked([=](Coordinate c) {
        return start_row <= c.row && c.row <= end_row && start_col <= c.column && c.column <= end_col;
    }));
}

Coordinate Sheet::coordinate_of(std::uint64_t key, const Cell& cell) const {
    return shares_cells_.load(std::memory_order_relaxed) ? cell.coordinate() : Coordinate::from_key(key);
}

Row Sheet::max_row() const {
    ReadLock lock(this->lock());
    Row highest = 0;
    for (const auto& [key, cell] : cells_) highest = std::max(highest, coordinate_of(key, *cell).row);
    return highest;
}

Col Sheet::max_column() const {
    ReadLock lock(this->lock());
    Col highest = 0;
    for (const auto& [key, cell] : cells_) highest = std::max(highest, coordinate_of(key, *cell).column);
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

// One pass over the store into a new one: cells inside the band are dropped,
// cells beyond it move back by `amount` and are filed under their new
// coordinate. Positions are compared in 64 bits, so a band that runs past the
// numeric range simply reaches to its end.
template <class Position, class Shifted>
void Sheet::delete_band(std::uint64_t idx, std::uint64_t amount, Position position, Shifted shifted) {
    WriteLock lock(this->lock());
    if (cells_.empty() || amount == 0) return;
    const std::uint64_t end = idx + amount;
    CellMap kept;
    kept.reserve(cells_.size());
    for (auto& [key, cell] : cells_) {
        Coordinate coordinate = coordinate_of(key, *cell);
        const std::uint64_t at = position(coordinate);
        if (at >= idx && at < end) continue;
        if (at > idx) {
            coordinate = shifted(coordinate, amount);
            cell->move_to(coordinate);
            kept.emplace(coordinate.key(), std::move(cell));
        } else {
            kept.emplace(key, std::move(cell));
        }
    }
    cells_ = std::move(kept);
}

void Sheet::delete_rows(Row idx, Row amount) {
    delete_band(
        idx, amount, [](Coordinate c) { return c.row; },
        [](Coordinate c, std::uint64_t by) { return Coordinate{static_cast<Row>(c.row - by), c.column}; });
}

void Sheet::delete_cols(Col idx, Col amount) {
    delete_band(
        idx, amount, [](Coordinate c) { return c.column; },
        [](Coordinate c, std::uint64_t by) { return Coordinate{c.row, static_cast<Col>(c.column - by)}; });
}

}  // namespace tabrix
