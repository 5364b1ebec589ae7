#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/rw_lock.hpp"
#include "core/structs/book.hpp"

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

// A book and its sheets. Every member but pause() and resume() needs the walk
// running, as it is when made and after a resume() that returns true.
class Book::Walk {
public:
    // Takes `before` (the lock of a record that leads to the book, or none),
    // then the book's read lock.
    explicit Walk(const Book& book, RwLock* before = nullptr);

    std::size_t sheet_count() const { return book_->sheets_.size(); }
    // The cells of all sheets, each sheet counted under its own lock.
    std::size_t cell_count() const;
    // Enters the sheet at `index`, taking its read lock after letting go of
    // the sheet entered before. The sheet's walk is made on the first entry
    // and kept with the book's walk.
    const Sheet::Walk& sheet(std::size_t index);

    // Lets go of every lock the walk holds.
    void pause();
    // Takes the locks back, the entered sheet's included. False, with every
    // lock let go again, when anything in the model changed since the walk
    // began: then nothing the walk handed out may be used any more.
    [[nodiscard]] bool resume();
    // Whether nothing in the model changed since the walk began.
    bool unchanged() const { return edit_count::seen() == changes_; }

private:
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

    const Book* book_;
    RwLock* before_;
    ReadLock before_lock_;
    ReadLock book_lock_;
    ReadLock sheet_lock_;
    std::uint64_t changes_;
    std::vector<std::optional<Sheet::Walk>> sheets_;  // by position, made on entry
    std::size_t entered_ = kNone;
};

// One sheet on its own, for a writer of a single sheet: takes the sheet's
// read lock, and pauses and resumes like a book's walk.
class LoneSheetWalk {
public:
    explicit LoneSheetWalk(const Sheet& sheet);

    // Needs the walk running.
    const Sheet::Walk& sheet() const { return *walk_; }
    void pause() { lock_.unlock(); }
    // False, with the lock let go again, when anything in the model changed
    // since the walk began.
    [[nodiscard]] bool resume();

private:
    ReadLock lock_;
    std::uint64_t changes_;
    std::optional<Sheet::Walk> walk_;
};

// Pauses a walk however the scope it guards ends: for reading that must let go
// of the model's locks after it, exception or not.
class PauseOnExit {
public:
    explicit PauseOnExit(Book::Walk& walk) : walk_(walk) {}
    PauseOnExit(const PauseOnExit&) = delete;
    PauseOnExit& operator=(const PauseOnExit&) = delete;
    ~PauseOnExit() { walk_.pause(); }

private:
    Book::Walk& walk_;
};

}  // namespace tabrix
