#include "core/files/xlsx/deflate.hpp"

#include <zlib.h>

#include <algorithm>
#include <new>
#include <stdexcept>
#include <string>

namespace tabrix::xlsx {
namespace {

// Level 1 takes a quarter of the time of the default level (6) for a file a
// fifth larger (40 MB of worksheet text: 250 ms and 7.3 MB against 1020 ms
// and 5.9 MB); compression is most of a writer's time.
constexpr int kLevel = 1;
constexpr std::size_t kWindow = 32768;

// Owns a z_stream between deflateInit2 and deflateEnd.
class Deflater {
public:
    Deflater() {
        if (deflateInit2(&stream_, kLevel, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::bad_alloc();
    }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;
    ~Deflater() { deflateEnd(&stream_); }

    z_stream* operator->() { return &stream_; }
    z_stream* get() { return &stream_; }

private:
    z_stream stream_{};
};

Bytef* bytes_of(std::string_view text) { return reinterpret_cast<Bytef*>(const_cast<char*>(text.data())); }

}  // namespace

DeflatedPiece deflate_piece(std::string_view raw, std::string_view dictionary, bool last, std::size_t slice) {
    DeflatedPiece piece;
    piece.raw_size = raw.size();
    piece.crc = static_cast<std::uint32_t>(crc32_z(0, bytes_of(raw), raw.size()));
    Deflater stream;
    if (!dictionary.empty()) {
        dictionary = dictionary.substr(dictionary.size() - std::min(dictionary.size(), kWindow));
        deflateSetDictionary(stream.get(), bytes_of(dictionary), static_cast<uInt>(dictionary.size()));
    }
    // The bound covers the stored-block worst case; the flush marker adds a few bytes.
    piece.bytes.resize(deflateBound(stream.get(), static_cast<uLong>(raw.size())) + 16);
    std::size_t read = 0, written = 0;
    for (;;) {
        const std::size_t given = std::min(slice, raw.size() - read);
        const std::size_t room = std::min(slice, piece.bytes.size() - written);
        const bool end = read + given == raw.size();
        stream->next_in = bytes_of(raw.substr(read));
        stream->avail_in = static_cast<uInt>(given);
        stream->next_out = reinterpret_cast<Bytef*>(piece.bytes.data() + written);
        stream->avail_out = static_cast<uInt>(room);
        const int result = deflate(stream.get(), !end ? Z_NO_FLUSH : last ? Z_FINISH : Z_SYNC_FLUSH);
        read += given - stream->avail_in;
        written += room - stream->avail_out;
        // A flush is complete when it leaves room unused; the last piece's
        // when the stream ends.
        const bool flushed = last ? result == Z_STREAM_END : stream->avail_out != 0;
        if (end && stream->avail_in == 0 && flushed) break;
        const bool moved = stream->avail_in < given || stream->avail_out < room;
        if (result == Z_STREAM_ERROR || !moved) {
            throw std::runtime_error("compressing a piece of " + std::to_string(raw.size()) +
                                     " bytes failed after " + std::to_string(read) + " bytes (zlib status " +
                                     std::to_string(result) + ")");
        }
    }
    piece.bytes.resize(written);
    // Room was made for incompressible text: give back what was not used.
    piece.bytes.shrink_to_fit();
    return piece;
}

std::uint32_t crc_joined(std::uint32_t first, std::uint32_t second, std::uint64_t second_size) {
    return static_cast<std::uint32_t>(crc32_combine(first, second, static_cast<z_off_t>(second_size)));
}

}  // namespace tabrix::xlsx
