#include "core/files/xlsx/deflate.hpp"

#include <zlib.h>

#include <algorithm>
#include <new>
#include <stdexcept>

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

DeflatedPiece deflate_piece(std::string_view raw, std::string_view dictionary, bool last) {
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
    stream->next_out = reinterpret_cast<Bytef*>(piece.bytes.data());
    stream->avail_out = static_cast<uInt>(piece.bytes.size());
    // zlib counts in 32 bits: a piece holding huge texts goes in by slices.
    constexpr std::size_t kSlice = std::size_t{1} << 30;
    int result = Z_OK;
    for (std::size_t at = 0;;) {
        const std::size_t slice = std::min(kSlice, raw.size() - at);
        stream->next_in = bytes_of(raw.substr(at, slice));
        stream->avail_in = static_cast<uInt>(slice);
        at += slice;
        const bool end = at == raw.size();
        result = deflate(stream.get(), !end ? Z_NO_FLUSH : last ? Z_FINISH : Z_SYNC_FLUSH);
        if (end || result != Z_OK) break;
    }
    if (result != (last ? Z_STREAM_END : Z_OK) || stream->avail_in != 0) {
        throw std::runtime_error("compressing a piece of the file failed");
    }
    piece.bytes.resize(piece.bytes.size() - stream->avail_out);
    // Room was made for incompressible text: give back what was not used.
    piece.bytes.shrink_to_fit();
    return piece;
}

std::uint32_t crc_joined(std::uint32_t first, std::uint32_t second, std::uint64_t second_size) {
    return static_cast<std::uint32_t>(crc32_combine(first, second, static_cast<z_off_t>(second_size)));
}

}  // namespace tabrix::xlsx
