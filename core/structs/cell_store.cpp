/*
 * Keeps a sheet's cells by row. Each row's cells sit in a RowCells, sorted by column. A row with
 * one cell holds that pointer in place. A longer row uses one block: capacity cell pointers, then
 * the same number of columns. That block comes either from malloc or from the store's BlockArena.
 * CellStore maps row numbers to rows in a hash map, counts the cells and renews its generation
 * whenever a row is added, dropped or moved. Filing holds back cells listed in sheet order, turns
 * each full row into an arena-backed RowCells and gives them all to add_rows in finish(); after
 * the first cell out of order it files each cell through put().
 */
#include "core/structs/cell_store.hpp"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "core/structs/key_sort.hpp"

namespace tabrix {

// ---- RowCells ----

// The block is made before any cell is shared, so a failure leaks nothing.
RowCells::RowCells(const RowCells& other)
    : single_column_(other.single_column_), capacity_log2_(other.capacity_log2_) {
    // A single-cell source only has its one cell shared. An empty single row keeps data_ null.
    if (is_single()) {
        if (other.size_ == 1) data_ = Shared<Cell>::share(other.cell(0)).detach();
    } else {
        // The copy always gets a malloc'd block, even when the source's block belongs to an arena.
        // arena_block_ stays false, so this row's destructor frees it.
        data_ = new_block(capacity_log2_);
        std::memcpy(columns(), other.columns(), other.size_ * sizeof(Col));
        for (std::size_t i = 0; i < other.size_; ++i) cells()[i] = Shared<Cell>::share(other.cell(i)).detach();
    }
    size_ = other.size_;
}

// The source is left as an empty single row with null data, so its destructor drops and frees
// nothing.
RowCells::RowCells(RowCells&& other) noexcept
    : size_(std::exchange(other.size_, 0)),
      single_column_(other.single_column_),
      capacity_log2_(std::exchange(other.capacity_log2_, kSingle)),
      arena_block_(std::exchange(other.arena_block_, false)),
      data_(std::exchange(other.data_, nullptr)) {}

// Taking the argument by value means the old contents leave with `other`, and its destructor
// releases them.
RowCells& RowCells::operator=(RowCells other) noexcept {
    std::swap(size_, other.size_);
    std::swap(single_column_, other.single_column_);
    std::swap(capacity_log2_, other.capacity_log2_);
    std::swap(arena_block_, other.arena_block_);
    std::swap(data_, other.data_);
    return *this;
}

RowCells::~RowCells() {
    // Cells are dropped first, because erase reads their pointers from the block that free_block
    // releases.
    release_all();
    free_block();
}

void RowCells::free_block() noexcept {
    // A single row has no block, and an arena block is freed by its arena.
    if (!is_single() && !arena_block_) std::free(data_);
}

void RowCells::release_all() noexcept { erase(0, size_); }

std::size_t RowCells::lower_bound(Col column) const {
    // For example, a single cell at column 5 gives 1 for column 7, and 0 for column 5 or lower.
    if (is_single()) return size_ == 1 && single_column_ < column ? 1 : 0;
    // Rows are mostly filled left to right: look at the end first.
    if (size_ == 0 || columns()[size_ - 1] < column) return size_;
    return static_cast<std::size_t>(std::lower_bound(columns(), columns() + size_, column) - columns());
}

void* RowCells::new_block(std::uint8_t capacity_log2) {
    void* block = std::malloc(block_size(capacity_log2));
    if (block == nullptr) throw std::bad_alloc();
    return block;
}

void RowCells::grow(std::size_t at_least) {
    // Growth starts at 4 slots from a single row, otherwise it doubles, then doubles again until
    // at_least fits: capacity 4 with at_least 9 gives log2 4, 16 slots.
    auto log2 = static_cast<std::uint8_t>(is_single() ? 2 : capacity_log2_ + 1);
    while ((std::size_t{1} << log2) < at_least) ++log2;
    const std::size_t capacity = std::size_t{1} << log2;
    void* block = new_block(log2);
    auto* new_cells = static_cast<Cell**>(block);
    auto* new_columns = reinterpret_cast<Col*>(new_cells + capacity);
    // The copy is made before data_ and capacity_log2_ change, because cell() and column() read
    // both to find the old layout.
    for (std::size_t i = 0; i < size_; ++i) {
        new_cells[i] = cell(i);
        new_columns[i] = column(i);
    }
    free_block();
    data_ = block;
    capacity_log2_ = log2;
    arena_block_ = false;
}

void RowCells::insert(std::size_t position, Col column, Shared<Cell> cell) {
    // An empty single row just takes the pointer: nothing is allocated, so this cannot fail.
    if (size_ == 0 && is_single()) {
        single_column_ = column;
        data_ = cell.detach();
        size_ = 1;
        return;
    }
    // Growing comes before any shift or detach, so a failed allocation leaves the row and the
    // caller's reference untouched.
    if (size_ == capacity()) grow();
    Cell** at_cells = cells() + position;
    Col* at_columns = columns() + position;
    const std::size_t after = size_ - position;
    std::memmove(at_cells + 1, at_cells, after * sizeof(Cell*));
    std::memmove(at_columns + 1, at_columns, after * sizeof(Col));
    *at_cells = cell.detach();
    *at_columns = column;
    ++size_;
}

void RowCells::replace(std::size_t i, Shared<Cell> cell) {
    // In a single row the slot is data_ itself.
    Cell*& slot = is_single() ? reinterpret_cast<Cell*&>(data_) : cells()[i];
    Shared<Cell>::adopt(std::exchange(slot, cell.detach()));  // drops the old one
}

void RowCells::erase(std::size_t first, std::size_t last) {
    if (first == last) return;
    if (is_single()) {
        // The pointer is copied out so drop_cells can take a span. The row stays in single form
        // with null data.
        Cell* only = static_cast<Cell*>(data_);
        drop_cells({&only, 1});
        data_ = nullptr;
    } else {
        drop_cells({cells() + first, last - first});
        // The tail after the band moves left over the dropped cells, and its columns move with it.
        std::memmove(cells() + first, cells() + last, (size_ - last) * sizeof(Cell*));
        std::memmove(columns() + first, columns() + last, (size_ - last) * sizeof(Col));
    }
    size_ -= static_cast<std::uint32_t>(last - first);
}

RowCells::RowCells(std::span<Cell* const> cells, std::span<const Col> columns, BlockArena& blocks)
    : size_(static_cast<std::uint32_t>(cells.size())) {
    if (cells.size() == 1) {
        single_column_ = columns.front();
        data_ = cells.front();
        return;
    }
    // Picks the smallest power of two that holds the cells. With 5 cells, log2 is 3, so 8 slots,
    // and on a 64-bit target the block is 8 × (8 + 2) = 80 bytes.
    std::uint8_t log2 = 0;
    while ((std::size_t{1} << log2) < cells.size()) ++log2;
    data_ = blocks.allocate(block_size(log2));
    capacity_log2_ = log2;
    arena_block_ = true;
    std::memcpy(this->cells(), cells.data(), cells.size() * sizeof(Cell*));
    std::memcpy(this->columns(), columns.data(), columns.size() * sizeof(Col));
}

// ---- CellStore ----

std::uint64_t CellStore::fresh_generation() {
    static std::atomic<std::uint64_t> last{0};
    // Relaxed ordering is enough, since only uniqueness matters. The +1 makes the first generation
    // 1.
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

CellStore::~CellStore() {
    // The pool hands out first the blocks it got back last. Rows dropped
    // from the last to the first come back out in the order they were
    // filed, which is the order of their addresses when they were made
    // together, and the cache's prefetching follows that. Dropped in hash
    // order, they sent the next sheet read from a document to a cache miss
    // at every row.
    try {
        struct Keyed {
            std::uint64_t key;  // the row, as a coordinate key
            RowCells* cells;
        };
        std::vector<Keyed> rows;
        rows.reserve(rows_.size());
        // The row goes in the high bits, matching a coordinate key whose low 16 bits would hold
        // the column.
        for (auto& [row, cells] : rows_) rows.push_back({std::uint64_t{row} << 16, &cells});
        sort_by_key(rows);
        // Erasing only empties the rows. Their blocks are freed when the map is destroyed
        // afterwards.
        for (auto last = rows.rbegin(); last != rows.rend(); ++last) last->cells->erase(0, last->cells->size());
    } catch (const std::bad_alloc&) {
        // The rows go in hash order with the table.
    }
}

Cell* CellStore::insert_row(Coordinate at, Shared<Cell> cell) {
    RowCells row;
    row.insert(0, at.column, std::move(cell));  // a single cell needs no block
    // The pointer is read before the row moves into the map; moving a single row carries the same
    // pointer.
    Cell* inserted = row.cell(0);
    renew_generation();
    rows_.emplace(at.row, std::move(row));
    ++size_;
    return inserted;
}

void CellStore::put(Coordinate at, Shared<Cell> cell) {
    // The lambda returns a copy, so `cell` is still usable afterwards. A matching pointer means it
    // was just filed, or was already filed there.
    if (find_or_insert(at, [&] { return cell; }) == cell.get()) return;
    RowCells& row = rows_.find(at.row)->second;
    // find_or_insert found a cell here, so lower_bound lands on it.
    row.replace(row.lower_bound(at.column), std::move(cell));
}

void CellStore::erase(Coordinate at) noexcept {
    const auto found = rows_.find(at.row);
    if (found == rows_.end()) return;
    RowCells& row = found->second;
    const std::size_t position = row.position_of(at.column);
    // A column the row does not hold gives size().
    if (position == row.size()) return;
    row.erase(position, position + 1);
    --size_;
    // Empty rows are not kept, and dropping one renews the generation.
    if (row.size() == 0) {
        renew_generation();
        rows_.erase(found);
    }
}

void CellStore::add_rows(std::vector<std::pair<Row, RowCells>>& rows) {
    renew_generation();
    rows_.reserve(rows_.size() + rows.size());  // then no insert allocates
    for (auto& [row, cells] : rows) {
        // The count is read before the row is moved from.
        size_ += cells.size();
        rows_.emplace(row, std::move(cells));
    }
    rows.clear();
}

// ---- CellStore::Filing ----

CellStore::Filing::~Filing() { drop_cells(held_cells()); }

void CellStore::Filing::make_room() {
    // Room starts at 16 and then doubles with what is held: 16, 32, 64.
    const std::size_t room = std::max<std::size_t>(16, 2 * held_);
    cells_.resize(room);
    columns_.resize(room);
}

void CellStore::Filing::add_elsewhere(Coordinate at, Shared<Cell> cell) {
    const std::optional<Coordinate> last =
        held_ == 0 ? last_filed_ : std::optional(Coordinate{row_, columns_[held_ - 1]});
    // A coordinate equal to or before the last one ends in-order filing. finish() files the rows
    // held so far, and from then on put() lets a later cell replace an earlier one at the same
    // place.
    if (in_order_ && last && at <= *last) {
        finish();
        in_order_ = false;
    }
    if (!in_order_) {
        store_.put(at, std::move(cell));
        return;
    }
    close_row();  // the row before, now whole
    row_ = at.row;
    hold_back(at.column, std::move(cell));
}

void CellStore::Filing::close_row() {
    if (held_ == 0) return;
    // The row takes over the references once its block is made; it is
    // then kept whole, or dropped whole when keeping it fails.
    RowCells row(held_cells(), held_columns(), store_.row_blocks());
    // This is recorded before held_ resets, so add_elsewhere can still compare against this row's
    // last cell.
    last_filed_ = Coordinate{row_, columns_[held_ - 1]};
    held_ = 0;
    whole_rows_.emplace_back(row_, std::move(row));
}

void CellStore::Filing::finish() {
    close_row();
    // add_rows clears whole_rows_, so the rows are handed over only once.
    store_.add_rows(whole_rows_);
}

Row CellStore::max_row() const {
    Row highest = 0;
    // An empty store gives 0.
    for (const auto& [row, cells] : rows_) highest = std::max(highest, row);
    return highest;
}

Col CellStore::max_column() const {
    Col highest = 0;
    // last_column reads column(size_ - 1), which relies on every filed row holding a cell; erase
    // and delete_cols drop rows once they are emptied.
    for (const auto& [row, cells] : rows_) highest = std::max(highest, cells.last_column());
    return highest;
}

void CellStore::delete_rows(std::uint64_t idx, std::uint64_t amount) {
    const std::uint64_t end = idx + amount;
    // A new map is built so the old one stays as it was until the swap. Reserving first means the
    // emplaces below never allocate.
    boost::unordered_flat_map<Row, RowCells> kept;
    kept.reserve(rows_.size());
    for (auto& [row, cells] : rows_) {
        // With idx 10 and amount 3, rows 10–12 are dropped, row 15 becomes 12 and row 5 stays.
        if (row >= idx && row < end) {
            size_ -= cells.size();
            continue;  // dropped with the old map
        }
        // Rows below the band keep their place. A row equal to idx reaches here only when amount
        // is 0.
        if (row <= idx) {
            kept.emplace(row, std::move(cells));
            continue;
        }
        const auto moved = static_cast<Row>(row - amount);
        for (std::size_t i = 0; i < cells.size(); ++i) cells.cell(i)->move_to({moved, cells.column(i)});
        kept.emplace(moved, std::move(cells));
    }
    renew_generation();
    rows_.swap(kept);
}

void CellStore::delete_cols(std::uint64_t idx, std::uint64_t amount) {
    const std::uint64_t end = idx + amount;
    for (auto& [row, cells] : rows_) {
        // With columns {1, 4, 5, 9}, idx 4 and amount 2, first is 1 and last is 3. Columns 4 and 5
        // are erased, and 9 becomes 7.
        const std::size_t first = cells.lower_bound(static_cast<Col>(std::min<std::uint64_t>(idx, 0xFFFF)));
        std::size_t last = first;
        while (last < cells.size() && cells.column(last) < end) ++last;
        size_ -= last - first;
        cells.erase(first, last);
        // Everything from `first` on lies beyond the band.
        for (std::size_t i = first; i < cells.size(); ++i) {
            const auto moved = static_cast<Col>(cells.column(i) - amount);
            cells.set_column(i, moved);
            cells.cell(i)->move_to({row, moved});
        }
    }
    renew_generation();
    // Rows emptied by the band are dropped, which is why the generation is renewed.
    boost::unordered::erase_if(rows_, [](const auto& entry) { return entry.second.size() == 0; });
}

std::vector<Row> CellStore::sorted_rows(Row start_row, Row end_row) const {
    struct Keyed {
        std::uint64_t key;
    };
    std::vector<Keyed> rows;
    rows.reserve(rows_.size());
    for (const auto& [row, cells] : rows_) {
        // The bounds are inclusive at both ends, and the row sits in the high bits, as in the
        // destructor's sort.
        if (start_row <= row && row <= end_row) rows.push_back({std::uint64_t{row} << 16});
    }
    sort_by_key(rows);
    std::vector<Row> sorted;
    sorted.reserve(rows.size());
    // The shift undoes the key packing.
    for (const Keyed& row : rows) sorted.push_back(static_cast<Row>(row.key >> 16));
    return sorted;
}

}  // namespace tabrix
