/*
 * Implements Comment and Sheet: each getter takes the record's read lock and returns a copy of the
 * field, and each setter takes a ChangeLock on the record. A sheet files its cells in a CellStore
 * keyed by coordinate, and keeps row and column layout in maps that fall back to default sizes for
 * entries never set. Sheets made with Sheet(Sheet&) share cell records and join one CopyFamily. A
 * row or column deletion in any member takes the family's lock, then the sheet's, and gives each
 * other member a clone at every old key the move would otherwise leave pointing at a moved record.
 * The bulk fillers and cell() do every step that can fail before the first change.
 */
#include "core/structs/sheet.hpp"

#include <vector>

#include "core/structs/cell_store.hpp"

namespace tabrix {

// ---- Comment ----

Coordinate Comment::coordinate() const {
    ReadLock lock(this->lock());
    return coordinate_;
}

// The string is copied out under the lock, so the caller's value stays valid after the lock is
// released.
std::string Comment::text() const {
    ReadLock lock(this->lock());
    return text_;
}

std::string Comment::author() const {
    ReadLock lock(this->lock());
    return author_;
}

void Comment::set_text(std::string_view text) {
    // The text is assigned under the change lock; it is not cleared or validated first.
    ChangeLock lock(*this);
    text_.assign(text);
}

void Comment::set_author(std::string_view author) {
    ChangeLock lock(*this);
    author_.assign(author);
}

// ---- Sheet ----

Sheet::Sheet(std::string name, std::string sheet_state)
    : name_(std::move(name)), sheet_state_(std::move(sheet_state)) {}

// source.family() takes and releases the source's write lock before any lock below is taken, and
// creates the family if the source has none. The family lock is then taken before the source's
// read lock, which keeps the order of family before sheet.
Sheet::Sheet(Sheet& source) : SharedRecord(source), family_(source.family()) {
    WriteLock family_lock(family_->lock());
    ReadLock lock(source.lock());
    name_ = source.name_;
    sheet_state_ = source.sheet_state_;
    merge_cells_ = source.merge_cells_;
    // The store is copied, so both sheets file the same cell records; the rows, columns and merged
    // ranges then change independently.
    cells_ = source.cells_;
    rows_ = source.rows_;
    columns_ = source.columns_;
    comments_ = source.comments_;
    // Last: a copy that fails is never a member.
    family_->members.push_back(this);
}

Sheet::Sheet(SheetContent content)
    : name_(std::move(content.name)),
      sheet_state_(std::move(content.sheet_state)),
      merge_cells_(std::move(content.merge_cells)),
      comments_(std::move(content.comments)) {
    // Cells are filed in list order, so with two cells at one coordinate the later one stays
    // filed.
    put_cells(std::move(content.cells));
    rows_.reserve(content.rows.size());
    // Entries are keyed by their own row number, so a repeated row number keeps the last entry;
    // the same holds for columns below.
    for (const RowEntry& entry : content.rows) rows_[entry.row_num] = entry;
    columns_.reserve(content.columns.size());
    for (const ColumnEntry& entry : content.columns) columns_[entry.col_num] = entry;
}

Sheet::~Sheet() {
    // A sheet that was never copied has no family, so there is nothing to leave.
    if (!family_) return;
    WriteLock family_lock(family_->lock());
    // Removing the pointer here keeps a later deletion in another member from locking a sheet that
    // has been freed.
    std::erase(family_->members, this);
}

Shared<CopyFamily> Sheet::family() {
    // The write lock makes two concurrent first calls agree on a single family.
    WriteLock lock(this->lock());
    if (!family_) {
        // Nobody reaches the new family before it is set here.
        auto made = Shared<CopyFamily>::make();
        made->members.push_back(this);
        family_ = std::move(made);
    }
    return family_;
}

std::string Sheet::name() const {
    ReadLock lock(this->lock());
    return name_;
}

void Sheet::set_name(std::string_view name) {
    ChangeLock lock(*this);
    name_.assign(name);
}

std::string Sheet::sheet_state() const {
    ReadLock lock(this->lock());
    return sheet_state_;
}

void Sheet::set_sheet_state(std::string_view state) {
    ChangeLock lock(*this);
    sheet_state_.assign(state);
}

Shared<Cell> Sheet::cell(Coordinate coordinate, std::optional<std::string_view> value) {
    // Typed before the cell is made, so that a failure leaves no cell behind.
    std::optional<CellValue> typed;
    if (value) typed = CellValue::infer(*value);
    ChangeLock lock(*this);
    // A missing cell is made with an empty value and then typed below, so a new cell and an
    // existing one take the same path.
    Cell* cell = cells_.find_or_insert(coordinate, [&] { return Shared<Cell>::make(coordinate, CellValue()); });
    if (typed) {
        cell->set_value(std::move(*typed));
    } else {
        cell->mark_as_text();
    }
    return Shared<Cell>::share(cell);
}

void Sheet::put_cells(std::vector<PlacedCell> cells) {
    ChangeLock lock(*this);
    CellStore::Filing filing(cells_);
    for (PlacedCell& placed : cells) filing.add(placed.at, std::move(placed.cell));
    filing.finish();
}

// All of `cells` either lands or is undone. For example, with fresh cells at A1 and B2 where A1 is
// already filed, A1 goes to `taking` and B2 to `filing`; if putting B2 throws, `filed` is 0 and
// nothing is erased.
void Sheet::put_values(CellStore cells) {
    ChangeLock lock(*this);
    // With no cells to merge into, the incoming store replaces the empty one outright.
    if (cells_.empty()) {
        cells_ = std::move(cells);
        return;
    }
    // What can fail comes first: finding which places hold a cell, then
    // filing the new ones, taken out again if one fails.
    std::vector<std::pair<Cell*, Cell*>> taking;  // (filed, fresh)
    std::vector<std::pair<Coordinate, Cell*>> filing;
    cells.visit([&](Coordinate at, Cell* fresh) {
        if (Cell* filed = cells_.find(at)) {
            taking.emplace_back(filed, fresh);
        } else {
            filing.emplace_back(at, fresh);
        }
    });
    std::size_t filed = 0;
    try {
        for (; filed < filing.size(); ++filed) cells_.put(filing[filed].first, Shared<Cell>::share(filing[filed].second));
    } catch (...) {
        // Only the first `filed` entries were put, so only those are erased before the exception
        // is rethrown.
        for (std::size_t i = 0; i < filed; ++i) cells_.erase(filing[i].first);
        throw;
    }
    // take_put runs last, after every step that can fail, so a throw above never leaves half the
    // values taken.
    for (const auto& [cell, fresh] : taking) cell->take_put(*fresh);
}

void Sheet::take_cells(CellStore cells) {
    ChangeLock lock(*this);
    cells_ = std::move(cells);
}

Shared<Sheet> Sheet::peek_document_copy() const {
    ReadLock lock(this->lock());
    // Rows, columns and comments are not carried over; the copy gets only a name, a state, merged
    // ranges and cells.
    auto copy = Shared<Sheet>::make(name_, sheet_state_);
    copy->merge_cells_ = merge_cells_;
    // The copy is seen by no one else yet: it is filled without its lock.
    cell_pool::Batch batch;
    CellStore::Filing filing(copy->cells_);
    visit_in_order_locked(RangeBounds{}, [&](Cell* cell) {
        PlacedCell placed = cell->peek_document_copy(batch);
        filing.add(placed.at, std::move(placed.cell));
    });
    filing.finish();
    return copy;
}

std::string Sheet::get_value_cell(Coordinate coordinate) const {
    ReadLock lock(this->lock());
    const Cell* cell = cells_.find(coordinate);
    // An unfiled coordinate reads as an empty string, which is the same result a cell with empty
    // text gives.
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
    // The full cell count is an upper bound, so no reallocation happens however narrow the bounds
    // are.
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
    // Unlike the whole-space default of RangeBounds, an absent bound takes the default rectangle.
    // For example, with only start_row 5 given, the query covers rows 5 to 1048576 and columns 1
    // to 16384.
    return cells_within({start_row.value_or(kDefaultStartRow), end_row.value_or(kDefaultEndRow),
                         start_col.value_or(kDefaultStartCol), end_col.value_or(kDefaultEndCol)});
}

Row Sheet::max_row() const {
    ReadLock lock(this->lock());
    return cells_.max_row();
}

Col Sheet::max_column() const {
    ReadLock lock(this->lock());
    return cells_.max_column();
}

std::size_t Sheet::cell_count() const {
    ReadLock lock(this->lock());
    return cells_.size();
}

void Sheet::add_merge_cells(const MergedRange& range) {
    ChangeLock lock(*this);
    merge_cells_.push_back(range);
}

std::vector<MergedRange> Sheet::merge_cells() const {
    ReadLock lock(this->lock());
    return merge_cells_;
}

void Sheet::add_comment(Coordinate coordinate, std::string_view text, std::string_view author) {
    ChangeLock lock(*this);
    comments_.push_back(Shared<Comment>::make(coordinate, std::string(text), std::string(author)));
}

std::vector<Shared<Comment>> Sheet::comments() const {
    ReadLock lock(this->lock());
    return comments_;
}

void Sheet::set_height_row(Row row, double height) {
    ChangeLock lock(*this);
    rows_.try_emplace(row, RowEntry{row}).first->second.height = height;
}

void Sheet::set_hidden_row(Row row, bool hidden) {
    ChangeLock lock(*this);
    rows_.try_emplace(row, RowEntry{row}).first->second.hidden = hidden;
}

void Sheet::set_width_column(Col column, double width) {
    ChangeLock lock(*this);
    columns_.try_emplace(column, ColumnEntry{column}).first->second.width = width;
}

void Sheet::set_hidden_column(Col column, bool hidden) {
    ChangeLock lock(*this);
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

void Sheet::delete_rows(Row idx, Row amount) { delete_band(Axis::rows, idx, amount); }

void Sheet::delete_cols(Col idx, Col amount) { delete_band(Axis::columns, idx, amount); }

void Sheet::delete_band(Axis axis, std::uint64_t idx, std::uint64_t amount) {
    // An empty band changes nothing, so it returns before any lock is taken.
    if (amount == 0) return;
    Shared<CopyFamily> family;
    {
        ChangeLock lock(*this);
        // A sheet that was never copied shares no records, so the deletion touches only its own
        // store, under its own lock.
        if (!family_) return delete_band_in_store(axis, idx, amount);
        family = family_;
    }
    // A sheet never leaves its family, so the family read above still holds
    // once its lock is taken, before this sheet's.
    WriteLock family_lock(family->lock());
    ChangeLock lock(*this);
    delete_band_in_family(*family, axis, idx, amount);
}

// With the family's lock and this sheet's held. Everything that can fail
// comes before the first change: the clones, and the locks of the members
// that take them, held until they have.
void Sheet::delete_band_in_family(CopyFamily& family, Axis axis, std::uint64_t idx, std::uint64_t amount) {
    struct Filed {
        Coordinate key;
        Cell* cell;
    };
    // Only cells at or past `end` are moved. For example, deleting rows 2 and 3 (idx 2, amount 2)
    // gives end 4, so a cell at row 5 moves to row 3, while cells in rows 2 and 3 are dropped from
    // this store.
    const std::uint64_t end = idx + amount;
    std::vector<Filed> moving;
    cells_.visit([&](Coordinate key, Cell* cell) {
        if ((axis == Axis::rows ? key.row : key.column) >= end) moving.push_back({key, cell});
    });

    struct Handover {
        CellStore* store;
        Coordinate key;
        Cell* clone;
    };
    std::vector<Handover> handovers;
    std::vector<ChangeLock> held;
    // Reserving up front means the push_back below never reallocates once member locks are being
    // moved in.
    held.reserve(family.members.size());
    boost::unordered_flat_map<Cell*, Shared<Cell>> clones;
    for (Sheet* member : family.members) {
        if (member == this) continue;
        ChangeLock member_lock(*member);
        const std::size_t before = handovers.size();
        for (const Filed& filed : moving) {
            // A member receives a clone only where it files this very record under the same key; a
            // different record at that key is left alone.
            if (member->cells_.find(filed.key) != filed.cell) continue;
            Shared<Cell>& clone = clones[filed.cell];
            // The clones map gives one clone per record across all members, so members that shared
            // a record before share its clone afterwards. Each clone is made before the move, so
            // it keeps the old coordinate.
            if (!clone) clone = filed.cell->clone();
            handovers.push_back({&member->cells_, filed.key, clone.get()});
        }
        // A member with nothing to receive has its lock released at the end of this iteration; the
        // others stay locked until their clones are put.
        if (handovers.size() > before) held.push_back(std::move(member_lock));
    }

    delete_band_in_store(axis, idx, amount);
    // Each clone is filed under the key the moved record left. In the row 5 example, another
    // member now files the clone at row 5, while this sheet's record sits at row 3.
    for (const Handover& handover : handovers) handover.store->put(handover.key, Shared<Cell>::share(handover.clone));
}

void Sheet::delete_band_in_store(Axis axis, std::uint64_t idx, std::uint64_t amount) {
    if (axis == Axis::rows) {
        cells_.delete_rows(idx, amount);
    } else {
        cells_.delete_cols(idx, amount);
    }
}

}  // namespace tabrix
