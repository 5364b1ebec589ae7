#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include <boost/unordered/unordered_flat_map.hpp>

#include "core/memory/block_arena.hpp"
#include "core/memory/shared.hpp"
#include "core/structs/cell.hpp"

namespace tabrix {

// The cells of one row, ordered by column: the handles and the column
// numbers side by side in one block, 10 bytes a cell. A row with a single
// cell holds it in place, with no block.
class RowCells {
public:
    RowCells() = default;
    RowCells(const RowCells& other);  // shares every cell
    RowCells(RowCells&& other) noexcept;
    RowCells& operator=(RowCells other) noexcept;
    ~RowCells();

    std::size_t size() const { return size_; }
    Col column(std::size_t i) const { return is_single() ? single_column_ : columns()[i]; }
    Cell* cell(std::size_t i) const { return is_single() ? static_cast<Cell*>(data_) : cells()[i]; }
    std::size_t lower_bound(Col column) const;  // first position whose column is not below `column`
    std::size_t position_of(Col column) const;  // of the cell at `column`, or size() without one
    Cell* find(Col column) const;               // the cell at `column`, or null
    Col last_column() const { return column(size_ - 1); }

    // A row of `cells` at `columns`, ascending, in one block from `blocks`,
    // which must outlive the row: takes over the reference each pointer
    // stands for, unless making the block fails.
    RowCells(std::span<Cell* const> cells, std::span<const Col> columns, BlockArena& blocks);

    // Leaves the row as it was when it fails.
    void insert(std::size_t position, Col column, Shared<Cell> cell);
    void erase(std::size_t first, std::size_t last);  // drops those cells
    void set_column(std::size_t i, Col column) { (is_single() ? single_column_ : columns()[i]) = column; }
    void replace(std::size_t i, Shared<Cell> cell);  // drops the cell at i

private:
    static constexpr std::uint8_t kSingle = 0xFF;

    bool is_single() const { return capacity_log2_ == kSingle; }
    std::size_t capacity() const { return is_single() ? 1 : std::size_t{1} << capacity_log2_; }
    Cell** cells() const { return static_cast<Cell**>(data_); }
    Col* columns() const { return reinterpret_cast<Col*>(cells() + capacity()); }
    static std::size_t block_size(std::uint8_t capacity_log2) {
        return (std::size_t{1} << capacity_log2) * (sizeof(Cell*) + sizeof(Col));
    }
    static void* new_block(std::uint8_t capacity_log2);
    void free_block() noexcept;
    void grow(std::size_t at_least = 0);
    void release_all() noexcept;

    std::uint32_t size_ = 0;
    Col single_column_ = 0;
    std::uint8_t capacity_log2_ = kSingle;
    bool arena_block_ = false;  // the block is an arena's, which frees it
    void* data_ = nullptr;      // the single Cell*, or the block
};

// The cell store of a sheet: rows found by hashing, cells within a row kept
// in column order. Cells of a row sit together, so walking a sheet in its
// order touches memory in order and needs no sort of the cells, only of the
// rows; the key a cell is filed under is (row of its entry, column in it).
class CellStore {
public:
    CellStore() = default;
    CellStore(const CellStore& other) : rows_(other.rows_), size_(other.size_) {}  // rows copy into blocks of their own
    CellStore(CellStore&& other) noexcept
        : row_blocks_(std::move(other.row_blocks_)),
          rows_(std::move(other.rows_)),
          size_(std::exchange(other.size_, 0)) {
        other.renew_generation();
    }
    ~CellStore();
    CellStore& operator=(CellStore other) noexcept {
        rows_.swap(other.rows_);
        std::swap(row_blocks_, other.row_blocks_);
        std::swap(size_, other.size_);
        renew_generation();
        return *this;
    }

    // A number that changes, never to come back, whenever a row may be
    // added, dropped or moved: a row found while it stays the same is still
    // where it was found. Different for every store.
    std::uint64_t generation() const { return generation_; }
    // The cells of `row`, or null when it has none filed.
    const RowCells* find_row(Row row) const {
        const auto found = rows_.find(row);
        return found == rows_.end() ? nullptr : &found->second;
    }

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    Cell* find(Coordinate at) const;
    // The cell filed at `at`, or a new one made by make() -> Shared<Cell>.
    template <class Make>
    Cell* find_or_insert(Coordinate at, Make make);

    // Files `cell` at `at`, in place of any cell filed there; taking the place
    // of a filed cell cannot fail.
    void put(Coordinate at, Shared<Cell> cell);
    // Drops the cell filed at `at`, if any; never fails.
    void erase(Coordinate at) noexcept;
    // Files each of `rows`, of which the store holds no cell yet, with no
    // search; on a failure it files none.
    void add_rows(std::vector<std::pair<Row, RowCells>>& rows);
    // Where the blocks of rows filed whole come from.
    BlockArena& row_blocks() { return row_blocks_; }

    class Filing;

    Row max_row() const;
    Col max_column() const;

    // visit(Coordinate key, Cell*) for every cell, in no particular order.
    template <class Visit>
    void visit(Visit visit) const;
    // The rows that hold cells inside [start_row, end_row], ascending, and the
    // cells of one of them.
    std::vector<Row> sorted_rows(Row start_row, Row end_row) const;
    const RowCells& row_cells(Row row) const { return rows_.find(row)->second; }

    // visit(Coordinate key, Cell*) for the cells filed inside the rectangle,
    // by row, then column.
    template <class Visit>
    void visit_in_order(Row start_row, Row end_row, Col start_col, Col end_col, Visit visit) const;

    // Row and column deletion: the band [idx, idx + amount) is dropped and
    // the rows (or columns) beyond it move back by `amount`, each moved cell
    // told its new coordinate. Positions are compared in 64 bits, so a band
    // that runs past the numeric range reaches to its end. A failure comes
    // before the first change.
    void delete_rows(std::uint64_t idx, std::uint64_t amount);
    void delete_cols(std::uint64_t idx, std::uint64_t amount);

private:
    // Files `cell` as the only one of a row that has none yet.
    Cell* insert_row(Coordinate at, Shared<Cell> cell);

    static constexpr std::size_t kPrefetchAhead = 4;

    static std::uint64_t fresh_generation();
    void renew_generation() { generation_ = fresh_generation(); }

    // Before the rows, which are destroyed first: they read their blocks.
    BlockArena row_blocks_;
    boost::unordered_flat_map<Row, RowCells> rows_;
    std::size_t size_ = 0;
    std::uint64_t generation_ = fresh_generation();
};

// Files cells given one by one, as a document lists them. Cells listed by
// row, then column, into a store that held none go in row by row, each row
// in one block and with no search; from the first cell out of that order on,
// each is filed on its own, a later cell at a coordinate taking the place of
// an earlier one.
class CellStore::Filing {
public:
    explicit Filing(CellStore& store) : store_(store), in_order_(store.empty()) {}
    Filing(const Filing&) = delete;
    Filing& operator=(const Filing&) = delete;
    ~Filing();  // drops the cells still held back

    // The next cell of the row being listed is the common case, by the
    // million: it is only held back, inline.
    void add(Coordinate at, Shared<Cell> cell) {
        if (in_order_ && held_ != 0 && at.row == row_ && at.column > columns_[held_ - 1]) {
            hold_back(at.column, std::move(cell));
            return;
        }
        add_elsewhere(at, std::move(cell));
    }
    // Files the cells still held back: call once the last one is added.
    void finish();

private:
    void add_elsewhere(Coordinate at, Shared<Cell> cell);
    // Makes the cells held back a row, kept for finish() to file.
    void close_row();
    void hold_back(Col column, Shared<Cell> cell) {
        if (held_ == std::min(cells_.size(), columns_.size())) make_room();
        columns_[held_] = column;
        cells_[held_] = cell.detach();
        ++held_;
    }
    // Room for one more cell and its column, so that a failure holds back neither.
    void make_room();
    std::span<Cell* const> held_cells() const { return {cells_.data(), held_}; }
    std::span<const Col> held_columns() const { return {columns_.data(), held_}; }

    CellStore& store_;
    bool in_order_;
    // The row being listed: the first held_ of cells_, each pointer a
    // reference held, and of columns_, theirs. Both are sized ahead, so
    // that holding a cell back is two stores.
    Row row_ = 0;
    std::size_t held_ = 0;
    std::vector<Cell*> cells_;
    std::vector<Col> columns_;
    // Rows made whole, filed all at once by finish(): the store's table
    // lies anywhere in memory, and inserts one after another are waited on
    // together, where one per row was waited on alone.
    std::vector<std::pair<Row, RowCells>> whole_rows_;
    std::optional<Coordinate> last_filed_;  // of the rows filed before it
};

// Reads take this path by the million, and most rows are one unbroken run of
// columns: the cell is then where its distance from the first column puts
// it, with no search.
inline std::size_t RowCells::position_of(Col column) const {
    if (is_single()) return size_ == 1 && single_column_ == column ? 0 : size_;
    if (size_ == 0) return 0;
    const std::size_t guess = static_cast<std::size_t>(column - columns()[0]);
    if (guess < size_ && columns()[guess] == column) return guess;
    const std::size_t position = lower_bound(column);
    return position < size_ && columns()[position] == column ? position : size_;
}

inline Cell* RowCells::find(Col column) const {
    const std::size_t position = position_of(column);
    return position < size_ ? cell(position) : nullptr;
}

inline Cell* CellStore::find(Coordinate at) const {
    const RowCells* cells = find_row(at.row);
    return cells != nullptr ? cells->find(at.column) : nullptr;
}

// Nothing is filed before make() has returned and the room for the cell is
// there, so a failure leaves the store as it was.
template <class Make>
Cell* CellStore::find_or_insert(Coordinate at, Make make) {
    auto found = rows_.find(at.row);
    if (found == rows_.end()) return insert_row(at, make());
    RowCells& row = found->second;
    const std::size_t position = row.lower_bound(at.column);
    if (position < row.size() && row.column(position) == at.column) return row.cell(position);
    row.insert(position, at.column, make());
    ++size_;
    return row.cell(position);
}

template <class Visit>
void CellStore::visit(Visit visit) const {
    for (const auto& [row, cells] : rows_) {
        for (std::size_t i = 0; i < cells.size(); ++i) visit(Coordinate{row, cells.column(i)}, cells.cell(i));
    }
}

template <class Visit>
void CellStore::visit_in_order(Row start_row, Row end_row, Col start_col, Col end_col, Visit visit) const {
    if (start_col > end_col) return;
    for (Row row : sorted_rows(start_row, end_row)) {
        const RowCells& cells = rows_.find(row)->second;
        for (std::size_t i = cells.lower_bound(start_col); i < cells.size() && cells.column(i) <= end_col; ++i) {
            // The visitor locks each cell, and a locked instruction waits for
            // the cache line: ask for the next cells' lines early.
            if (i + kPrefetchAhead < cells.size()) __builtin_prefetch(cells.cell(i + kPrefetchAhead), 1);
            visit(Coordinate{row, cells.column(i)}, cells.cell(i));
        }
    }
}

}  // namespace tabrix
