/*
 * Lays a frozen sheet's cells out once for lock-free searching and shares that layout with every
 * later search. FrozenSheet::cells lets one thread run FrozenCells::lay_out while other threads of
 * the process wait on state_, then publishes the result. lay_out fills the per-cell arrays in two
 * parallel passes over the same pieces: the first measures each text, and the second copies it
 * into one arena and records its trimmed span.
 */
#include "core/structs/frozen_sheet.hpp"

#include <algorithm>
#include <cstdint>
#include <vector>

#include <unistd.h>  // getpid

#include "core/threads/parallel.hpp"

namespace tabrix {

// ---- FrozenCells ----

FrozenCells::FrozenCells(std::size_t size)
    : size_(size),
      cells_(std::make_unique_for_overwrite<Cell*[]>(size)),
      rows_(std::make_unique_for_overwrite<Row[]>(size)),
      columns_(std::make_unique_for_overwrite<Col[]>(size)),
      starts_(std::make_unique_for_overwrite<std::size_t[]>(size + 1)),
      trimmed_fronts_(std::make_unique_for_overwrite<std::uint16_t[]>(size)),
      trimmed_keys_(std::make_unique_for_overwrite<std::uint32_t[]>(size)) {}

// starts_[0] and a zero-length arena keep span and search_cost defined when there are no cells.
FrozenCells::FrozenCells() : FrozenCells(std::size_t{0}) {
    starts_[0] = 0;
    arena_ = std::make_unique_for_overwrite<char[]>(0);
}

// The size goes in the low 16 bits and the first two bytes above it, with a missing byte left
// zero: "ab" gives 2 | 'a' << 16 | 'b' << 24. The size here stays under 0xFFFF, so no key equals
// kUntold.
std::uint32_t FrozenCells::trimmed_key(std::string_view trimmed) {
    if (trimmed.size() >= kLongest) return kUntold;
    std::uint32_t key = static_cast<std::uint32_t>(trimmed.size());
    for (std::size_t i = 0; i < 2 && i < trimmed.size(); ++i) {
        key |= std::uint32_t{static_cast<unsigned char>(trimmed[i])} << (16 + 8 * i);
    }
    return key;
}

void FrozenCells::note_trimmed(std::size_t i, std::string_view text) {
    const std::string_view trimmed = trim_white_space(text);
    // A front of 65535 bytes or more does not fit its field, so the text is marked untold and is
    // trimmed when searched.
    const auto front = static_cast<std::size_t>(trimmed.data() - text.data());
    trimmed_fronts_[i] = front < kLongest ? static_cast<std::uint16_t>(front) : 0;
    trimmed_keys_[i] = front < kLongest ? trimmed_key(trimmed) : kUntold;
}

std::unique_ptr<const FrozenCells> FrozenCells::lay_out(std::span<Cell* const> cells) {
    std::unique_ptr<FrozenCells> laid(new FrozenCells(cells.size()));
    FrozenCells& out = *laid;
    const std::atomic<bool>* stop = parallel::stop_request();
    // First the coordinates and the size of each text, its start counted
    // from the beginning of its piece's texts.
    std::vector<std::size_t> piece_sizes(std::max<std::size_t>(parallel::piece_count(cells.size()), 1));
    parallel::for_each_piece(cells.size(), [&](std::size_t piece, std::size_t begin, std::size_t end) {
        std::size_t size = 0;
        for (std::size_t i = begin; i < end && !parallel::stopped(stop); ++i) {
            out.cells_[i] = cells[i];
            out.starts_[i] = size;
            size += cells[i]->probe([&](Coordinate at, const CellValue& value) {
                out.rows_[i] = at.row;
                out.columns_[i] = at.column;
                return value.with_text_form([](std::string_view text) { return text.size(); });
            });
        }
        piece_sizes[piece] = size;
    });
    if (parallel::stopped(stop)) return nullptr;

    // Then each text, written straight to its place in the arena (the cells
    // have not changed: nothing changes them), and its trimmed span.
    std::vector<std::size_t> bases(piece_sizes.size() + 1, 0);
    // Piece sizes 5, 3 and 7 give bases 0, 5, 8 and 15, and an arena of 15 bytes.
    for (std::size_t piece = 0; piece < piece_sizes.size(); ++piece) {
        bases[piece + 1] = bases[piece] + piece_sizes[piece];
    }
    out.arena_ = std::make_unique_for_overwrite<char[]>(bases.back());
    out.starts_[cells.size()] = bases.back();
    std::vector<std::size_t> piece_untold(piece_sizes.size(), 0);
    parallel::for_each_piece(cells.size(), [&](std::size_t piece, std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end && !parallel::stopped(stop); ++i) {
            // The first pass counted this start from the piece's own beginning, and adding the
            // base makes it absolute. Each copy fills exactly the room measured for it only
            // because no text changed between the passes.
            out.starts_[i] += bases[piece];
            char* const place = out.arena_.get() + out.starts_[i];
            const std::size_t size = cells[i]->probe([&](Coordinate, const CellValue& value) {
                return value.with_text_form([&](std::string_view text) { return text.copy(place, text.size()); });
            });
            out.note_trimmed(i, {place, size});
            // Untold bytes are summed per piece and added up after the join, so the threads share
            // no counter.
            if (out.trimmed_keys_[i] == kUntold) piece_untold[piece] += size;
        }
    });
    if (parallel::stopped(stop)) return nullptr;
    for (std::size_t untold : piece_untold) out.untold_bytes_ += untold;
    return laid;
}

// The run ends at the boundary just before the first one past starts_[begin] + bytes. With starts
// 0, 4, 10, 12, begin 0, end 3 and 10 bytes, it gives 2. With 2 bytes it still gives 1, a single
// cell over the budget.
std::size_t FrozenCells::Texts::run_end(std::size_t begin, std::size_t end, std::size_t bytes) const {
    const std::size_t* past = std::upper_bound(starts_ + begin + 1, starts_ + end + 1, starts_[begin] + bytes);
    return std::max(begin + 1, static_cast<std::size_t>(past - starts_) - 1);
}

// ---- FrozenSheet ----

const FrozenCells& FrozenSheet::cells() const {
    for (;;) {
        std::int64_t state = state_.load(std::memory_order_acquire);
        if (state == kLaidOut) return *layout_;
        // Only when a thread of this same process holds the state is a build under way, so only
        // then does this thread wait until state_ changes. Any other value, a parent's id after
        // fork included, may be claimed.
        const std::int64_t process = getpid();
        if (state == process) {
            state_.wait(state, std::memory_order_acquire);
            continue;
        }
        if (!state_.compare_exchange_strong(state, process, std::memory_order_acquire)) continue;
        // However the work ends, even by an exception, the waiting threads
        // are woken to look again.
        struct Publish {
            const FrozenSheet& sheet;
            ~Publish() {
                sheet.state_.store(sheet.layout_ ? kLaidOut : kNotLaidOut, std::memory_order_release);
                sheet.state_.notify_all();
            }
        };
        {
            const Publish publish{*this};
            layout_ = sheet_->search(FrozenCells::lay_out);
        }
        if (layout_) return *layout_;
        // A stopped build leaves layout_ null, and this caller gets one shared empty layout.
        static const FrozenCells none;
        return none;
    }
}

}  // namespace tabrix
