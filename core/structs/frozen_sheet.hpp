#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "core/memory/shared.hpp"
#include "core/structs/cell.hpp"
#include "core/structs/sheet.hpp"
#include "core/utils.hpp"

namespace tabrix {

// The cells of a sheet that never changes again, laid out for searching, in
// sheet order (row, then column): side by side, each cell's address, row,
// column and text form, the texts one after another in one arena, and the
// span of each text that trimming white space from both ends leaves.
// Searches read it in place, with no lock taken and nothing formatted.
//
// Per cell it takes 28 bytes besides the text's own: the address 8, row 4,
// column 2, where the text starts in the arena 8, where its trimmed span
// begins in it 2 and a key that holds its size 4.
class FrozenCells {
public:
    FrozenCells();  // no cells

    // Reads every cell twice, for the size of its text and then for the
    // text, each time under its lock, on the worker pool: the cells must not
    // change meanwhile, and must outlive the layout. Null when the work was
    // stopped (watched.hpp).
    static std::unique_ptr<const FrozenCells> lay_out(std::span<Cell* const> cells);

    // The texts of a layout, and its coordinates, as plain pointers that a
    // search copies into its locals: its loop then keeps them in registers.
    class Texts {
    public:
        std::string_view text(std::size_t i) const { return span(i, i + 1); }
        // The text without white space at either end, as trim_white_space gives it.
        std::string_view trimmed(std::size_t i) const;
        // Whether that may be a text whose trimmed_key is `key`: false tells
        // most texts apart from a value at the cost of one number read.
        bool may_trim_to(std::size_t i, std::uint32_t key) const {
            return trimmed_keys_[i] == key || trimmed_keys_[i] == kUntold;
        }
        // The texts of the cells [begin, end), one after another.
        std::string_view span(std::size_t begin, std::size_t end) const {
            return {arena_ + starts_[begin], starts_[end] - starts_[begin]};
        }
        // Where the text of cell i starts in the arena; i may be the size.
        std::size_t start(std::size_t i) const { return starts_[i]; }
        // The end of the run of cells from `begin` whose texts take up at
        // most `bytes` together: one cell at least, up to `end` at most.
        std::size_t run_end(std::size_t begin, std::size_t end, std::size_t bytes) const;

    private:
        friend class FrozenCells;
        const char* arena_;
        const std::size_t* starts_;
        const std::uint16_t* trimmed_fronts_;
        const std::uint32_t* trimmed_keys_;
    };
    struct Coordinates {
        const Row* rows;
        const Col* columns;
        Coordinate at(std::size_t i) const { return {rows[i], columns[i]}; }
    };

    // A number that tells most trimmed texts apart: their size and first two
    // bytes. Texts of 65535 bytes or more share one.
    static std::uint32_t trimmed_key(std::string_view trimmed);

    std::size_t size() const { return size_; }
    // What a search that reads every cell costs, counted in bytes read: the
    // texts and what the layout keeps of each cell, and the texts a search
    // trims again each time (decoding white space costs far more a byte).
    std::size_t search_cost() const {
        return starts_[size_] + size_ * kBytesPerCell + untold_bytes_ * kTrimCostPerByte;
    }
    Cell* cell(std::size_t i) const { return cells_[i]; }
    std::span<Cell* const> addresses() const { return {cells_.get(), size_}; }
    Texts texts() const;
    Coordinates coordinates() const { return {rows_.get(), columns_.get()}; }

private:
    // The key of a text whose trimmed span is not kept: the white space at
    // its front, or what is left, is too long for its field. Such a text is
    // trimmed when searched.
    static constexpr std::uint32_t kUntold = 0xFFFFFFFF;
    static constexpr std::size_t kLongest = 0xFFFF;
    static constexpr std::size_t kBytesPerCell = sizeof(Cell*) + sizeof(Row) + sizeof(Col) + sizeof(std::size_t) +
                                                 sizeof(std::uint16_t) + sizeof(std::uint32_t);
    static_assert(kBytesPerCell == 28, "the count in the comment above the class");
    static constexpr std::size_t kTrimCostPerByte = 64;

    explicit FrozenCells(std::size_t size);  // room for `size` cells
    // Keeps the trimmed span of `text`, the text of cell i.
    void note_trimmed(std::size_t i, std::string_view text);

    // Filled in parallel and never zeroed first: the first touch of fresh
    // pages is a good part of the cost of a layout.
    std::size_t size_;
    std::unique_ptr<Cell*[]> cells_;
    std::unique_ptr<Row[]> rows_;
    std::unique_ptr<Col[]> columns_;
    std::unique_ptr<std::size_t[]> starts_;  // size_ + 1: text i is [starts_[i], starts_[i + 1])
    // What is left of text i once white space is trimmed from both ends:
    // where it begins in the text, and its key, which holds its size.
    std::unique_ptr<std::uint16_t[]> trimmed_fronts_;
    std::unique_ptr<std::uint32_t[]> trimmed_keys_;
    std::unique_ptr<char[]> arena_;
    std::size_t untold_bytes_ = 0;  // of the texts whose trimmed span is not kept
};

inline FrozenCells::Texts FrozenCells::texts() const {
    Texts texts;
    texts.arena_ = arena_.get();
    texts.starts_ = starts_.get();
    texts.trimmed_fronts_ = trimmed_fronts_.get();
    texts.trimmed_keys_ = trimmed_keys_.get();
    return texts;
}

inline std::string_view FrozenCells::Texts::trimmed(std::size_t i) const {
    if (trimmed_keys_[i] == kUntold) return trim_white_space(text(i));
    return text(i).substr(trimmed_fronts_[i], trimmed_keys_[i] & kLongest);
}

// A sheet that nothing changes any more: a sheet of a finder, shown as a
// ReadableSheet. The document reader made its records, no writable sheet
// shares them and nothing writes to them, so its cells keep their values and
// coordinates for good, and live as long as this record holds the sheet.
// Its searches run over a layout of them, made on the first search (not with
// the finder: reading a document pays nothing for it) and read without locks.
class FrozenSheet : public SharedRecord {
public:
    explicit FrozenSheet(Shared<Sheet> sheet) : sheet_(std::move(sheet)) {}

    const Sheet& sheet() const { return *sheet_; }
    std::size_t cell_count() const { return sheet_->cell_count(); }

    // The layout, made by the first caller while later ones wait for it. A
    // stopped build is not kept, and the next call builds again; the caller
    // it served gets a layout of no cells, and throws its search away.
    const FrozenCells& cells() const;
    // The layout once it is made, else null: a caller that must not wait
    // for one, or make one, looks here.
    const FrozenCells* layout_if_made() const {
        return state_.load(std::memory_order_acquire) == kLaidOut ? layout_.get() : nullptr;
    }

private:
    // What state_ holds besides the id of the process whose thread is laying
    // the cells out. A fork() child finds the id of its parent there, and no
    // thread of its own at work: it lays them out itself, never waits.
    static constexpr std::int64_t kNotLaidOut = 0;
    static constexpr std::int64_t kLaidOut = -1;

    Shared<Sheet> sheet_;
    mutable std::unique_ptr<const FrozenCells> layout_;  // set before state_ turns kLaidOut
    mutable std::atomic<std::int64_t> state_{kNotLaidOut};
};

}  // namespace tabrix
