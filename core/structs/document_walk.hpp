#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "core/structs/book.hpp"
#include "core/threads/rw_lock.hpp"

namespace tabrix {

// The one walk of a document that every writer reads (the JSON text, the
// dictionary form, ...): the sheets in book order and, in each, its name,
// state, merged ranges, cells by row then column, row and column entries by
// number, and comments. It takes the model's locks in the model's order: a
// lock that leads to the book (a service's own), the book's, one sheet's at a
// time, and each cell's or comment's while it is read. What a writer writes
// is its own business; the walk only says what there is.
//
// A writer that must hold no model lock for a while (to make interpreter
// objects, or to wait for the interpreter) pauses the walk and resumes it
// later; resuming tells whether the model changed in between.

// One sheet, read with its read lock held by the book's walk. Cells are
// reached by their position in sheet order, so that pieces of them can be
// read on the worker pool.
class Sheet::Walk {
public:
    // With the sheet's read lock held: lists the cells and orders the entries.
    explicit Walk(const Sheet& sheet);

    std::string_view name() const { return sheet_->name_; }
    std::string_view sheet_state() const { return sheet_->sheet_state_; }
    std::span<const MergedRange> merge_cells() const { return sheet_->merge_cells_; }
    std::size_t cell_count() const { return cell_count_; }
    Row max_row() const;
    Col max_column() const;
    // visit(const Cell::View&) for the cells at positions [first, last) of the
    // sheet order, each under its own read lock.
    template <class Visit>
    void cells(std::size_t first, std::size_t last, Visit visit) const {
        cells_while(first, last, [&](const Cell::View& cell) {
            visit(cell);
            return true;
        });
    }
    // The same while visit(const Cell::View&) returns true; returns the
    // position of the cell for which it returned false, or `last`.
    template <class Visit>
    std::size_t cells_while(std::size_t first, std::size_t last, Visit visit) const {
        if (first >= last) return last;
        auto row = std::upper_bound(rows_in_order_.begin(), rows_in_order_.end(), first,
                                    [](std::size_t position, const RowStart& start) { return position < start.first; });
        for (--row; first < last; ++row) {
            const RowCells& cells = sheet_->cells_.row_cells(row->row);
            const std::size_t end = std::min<std::size_t>(cells.size(), last - row->first);
            for (std::size_t i = first - row->first; i < end; ++i, ++first) {
                // Reading a cell takes its lock, which waits for the cache
                // line: ask for the next cells' lines early.
                if (i + kPrefetchAhead < end) __builtin_prefetch(cells.cell(i + kPrefetchAhead), 1);
                if (!cells.cell(i)->read(visit)) return first;
            }
        }
        return last;
    }
    // visit(const Cell::View&) for every cell in sheet order, with no cell's
    // lock: only for a reader that knows no change can run meanwhile (one
    // that holds the host's lock, or was let out through the change gate,
    // change_gate.hpp), which reads every cell more than once.
    template <class Visit>
    void peek_cells(Visit visit) const {
        const RowCells* next = rows_in_order_.empty() ? nullptr : &sheet_->cells_.row_cells(rows_in_order_[0].row);
        for (std::size_t row = 0; row < rows_in_order_.size(); ++row) {
            const RowCells& cells = *next;
            next = row + 1 < rows_in_order_.size() ? &sheet_->cells_.row_cells(rows_in_order_[row + 1].row) : nullptr;
            for (std::size_t i = 0; i < cells.size(); ++i) {
                // Rows are short: the lines asked for run on into the next row.
                const std::size_t ahead = i + kPeekAhead;
                if (ahead < cells.size()) {
                    __builtin_prefetch(cells.cell(ahead));
                } else if (next != nullptr && ahead - cells.size() < next->size()) {
                    __builtin_prefetch(next->cell(ahead - cells.size()));
                }
                visit(Cell::View(*cells.cell(i)));
            }
        }
    }
    std::span<const RowEntry> rows() const { return rows_; }           // by row number
    std::span<const ColumnEntry> columns() const { return columns_; }  // by column number
    double default_height() const { return kDefaultRowHeight; }
    double default_width() const { return kDefaultColumnWidth; }
    std::size_t comment_count() const { return sheet_->comments_.size(); }
    // visit(const CommentView&) for the comments in list order, each under
    // its own read lock.
    template <class Visit>
    void comments(Visit visit) const {
        for (const Shared<Comment>& comment : sheet_->comments_) comment->read(visit);
    }

private:
    static constexpr std::size_t kPrefetchAhead = 4;
    // With no lock to take, a cell is read in a few cycles: its line is asked
    // for further ahead.
    static constexpr std::size_t kPeekAhead = 16;

    // Where each row that holds cells begins in the sheet order: 8 bytes a
    // row, where a list of the cells would take 8 bytes a cell.
    struct RowStart {
        Row row;
        std::uint32_t first;
    };

    const Sheet* sheet_;
    std::vector<RowStart> rows_in_order_;
    std::size_t cell_count_ = 0;
    std::vector<RowEntry> rows_;
    std::vector<ColumnEntry> columns_;
};

// A book and its sheets, read under the read locks of the book and of every
// sheet, all held from the walk's start to its end: what it reads is one
// moment of the book, as long as nothing changes a cell or a comment meanwhile
// (change_gate.hpp says how writers make sure).
class Book::Walk {
public:
    // Takes `before` (the lock of a record that leads to the book, or none),
    // then the book's read lock, then every sheet's.
    explicit Walk(const Book& book, RwLock* before = nullptr);

    std::size_t sheet_count() const { return sheets_.size(); }
    // The cells of all sheets.
    std::size_t cell_count() const;
    const Sheet::Walk& sheet(std::size_t index) const { return sheets_[index]; }

private:
    ReadLock before_lock_;
    ReadLock book_lock_;
    std::vector<ReadLock> sheet_locks_;
    std::vector<Sheet::Walk> sheets_;  // by position
};

// One sheet on its own, for a writer of a single sheet: the sheet's read
// lock is held from start to end.
class LoneSheetWalk {
public:
    explicit LoneSheetWalk(const Sheet& sheet) : lock_(sheet.lock()), walk_(sheet) {}

    const Sheet::Walk& sheet() const { return walk_; }

private:
    ReadLock lock_;
    Sheet::Walk walk_;
};

}  // namespace tabrix
