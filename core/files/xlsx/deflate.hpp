#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace tabrix::xlsx {

// One piece of a zip entry's data, compressed on its own so that pieces are
// compressed side by side on the pool and joined in order: raw deflate that
// ends byte-aligned (a sync flush) unless it is the entry's last piece, which
// ends the stream. `dictionary` (the text just before the piece, up to 32 KiB
// of it) lets the piece refer back across the seam, so splitting costs little
// in size.
struct DeflatedPiece {
    std::string bytes;
    std::uint32_t crc = 0;  // of the raw piece
    std::uint64_t raw_size = 0;
};

//
// zlib counts the bytes it is given and the room it writes to in 32 bits:
// both go through in slices of at most `slice` bytes, so a piece may hold
// more than 4 GiB. A smaller slice serves tests; it must exceed 6 bytes, the
// room zlib needs to finish a flush.
inline constexpr std::size_t kZlibSlice = std::numeric_limits<unsigned int>::max();
DeflatedPiece deflate_piece(std::string_view raw, std::string_view dictionary, bool last,
                            std::size_t slice = kZlibSlice);

// The CRC-32 of two pieces joined, from each one's CRC.
std::uint32_t crc_joined(std::uint32_t first, std::uint32_t second, std::uint64_t second_size);

}  // namespace tabrix::xlsx
