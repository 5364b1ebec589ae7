#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/files/byte_sink.hpp"
#include "core/threads/parallel.hpp"

namespace tabrix {

// A writer's formatted bytes on their way to a sink, gathered into pieces so
// that the sink sees few large writes and memory holds one piece at a time.
// The writer appends to text() and calls rest() wherever it holds no lock of
// a cell or a comment; a full piece is handed over there.
class PieceOut {
public:
    static constexpr std::size_t kPieceSize = std::size_t{1} << 19;

    explicit PieceOut(ByteSink& sink) : sink_(sink) { text_.reserve(kPieceSize + kPieceSize / 4); }

    std::string& text() { return text_; }
    void rest() {
        if (text_.size() >= kPieceSize) hand_over();
    }
    // Appends a piece made elsewhere (on the pool), then rests.
    void take(std::string& piece);
    // Hands over the rest.
    void finish() { hand_over(); }

private:
    void hand_over();

    ByteSink& sink_;
    std::string text_;
};

// How many pieces of items are formatted at once: enough for the pool's
// threads, few enough that memory holds only these.
inline constexpr std::size_t kPiecesAtOnce = 4;

// Formats items [0, count) with format(first, last, Piece& into) in pieces
// of `grain` items, a few pieces at a time on the worker pool, and calls
// hand(Piece&) with each in order on the calling thread, which empties it.
// format runs on pool threads: it may take cell locks but must not touch the
// sink.
template <class Piece, class Format, class Hand>
void in_order(std::size_t count, Format format, Hand hand, std::size_t grain = parallel::kGrain) {
    std::vector<Piece> pieces(std::min(kPiecesAtOnce, parallel::piece_count(count, grain)));
    for (std::size_t start = 0; start < count; start += kPiecesAtOnce * grain) {
        const std::size_t size = std::min(count - start, kPiecesAtOnce * grain);
        parallel::for_each_piece(
            size,
            [&](std::size_t piece, std::size_t first, std::size_t last) {
                format(start + first, start + last, pieces[piece]);
            },
            grain);
        for (std::size_t piece = 0; piece < parallel::piece_count(size, grain); ++piece) hand(pieces[piece]);
    }
}

// A piece of rows as text, with long runs of rows left out: a piece of a few
// cells can stand for millions of rows, which are put down a few at a time
// on the calling thread instead, so that memory stays bounded.
struct GappedPiece {
    struct Gap {
        std::size_t offset;  // in text
        std::uint64_t first_row;
        std::uint64_t count;
    };
    std::string text;
    std::vector<Gap> gaps;
};

// Hands `piece` to `out` and empties it, calling fill(first_row, count) at
// each gap's place to put those rows down through `out`.
template <class Fill>
void take_gapped(PieceOut& out, GappedPiece& piece, Fill fill) {
    std::size_t done = 0;
    for (const GappedPiece::Gap& gap : piece.gaps) {
        out.text().append(piece.text, done, gap.offset - done);
        fill(gap.first_row, gap.count);
        done = gap.offset;
    }
    piece.gaps.clear();
    if (done == 0) return out.take(piece.text);
    out.text().append(piece.text, done);
    piece.text.clear();
    out.rest();
}

// The same for pieces of text, handed to `out` as they are.
template <class Format>
void write_in_order(PieceOut& out, std::size_t count, Format format, std::size_t grain = parallel::kGrain) {
    in_order<std::string>(count, format, [&](std::string& piece) { out.take(piece); }, grain);
}

}  // namespace tabrix
