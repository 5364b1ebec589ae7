#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/rw_lock.hpp"
#include "core/structs/book.hpp"

namespace tabrix {

// The one walk of a document that every writer reads (the JSON text, and the
// dictionary form, XLSX, HTML and CSV writers to come): the sheets in book
// order and, in each, its name, state, merged ranges, cells by row then
// column, row and column entries by number, and comments. It takes the model's locks in
// the model's order: the book's, one sheet's at a time, and each cell's or
// comment's while it is read. What a writer writes is its own business; the
// walk only says what there is.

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
    std::size_t cell_count() const { return cells_.size(); }
    // visit(const Cell::View&) for the cells at positions [first, last) of the
    // sheet order, each under its own read lock.
    template <class Visit>
    void cells(std::size_t first, std::size_t last, Visit visit) const {
        for (std::size_t i = first; i < last; ++i) {
            // Reading a cell takes its lock, which waits for the cache line:
            // ask for the next cells' lines early.
            if (i + kPrefetchAhead < last) __builtin_prefetch(cells_[i + kPrefetchAhead], 1);
            cells_[i]->read(visit);
        }
    }
    std::span<const RowEntry> rows() const { return rows_; }           // by row number
    std::span<const ColumnEntry> columns() const { return columns_; }  // by column number
    double default_height() const { return kDefaultRowHeight; }
    double default_width() const { return kDefaultColumnWidth; }
    // visit(const CommentView&) for the comments in list order, each under
    // its own read lock.
    template <class Visit>
    void comments(Visit visit) const {
        for (const Shared<Comment>& comment : sheet_->comments_) comment->read(visit);
    }

private:
    static constexpr std::size_t kPrefetchAhead = 4;

    const Sheet* sheet_;
    std::vector<const Cell*> cells_;
    std::vector<RowEntry> rows_;
    std::vector<ColumnEntry> columns_;
};

// A book and its sheets, under the book's read lock while the walk lives.
class Book::Walk {
public:
    explicit Walk(const Book& book);

    std::size_t sheet_count() const { return book_->sheets_.size(); }
    // Enters the sheet at `index`, taking its read lock after letting go of
    // the sheet entered before; its walk stays valid until then.
    const Sheet::Walk& sheet(std::size_t index);

private:
    const Book* book_;
    ReadLock book_lock_;
    ReadLock sheet_lock_;
    std::optional<Sheet::Walk> entered_;
};

}  // namespace tabrix
