// Compresses a text in pieces, as the XLSX writer does, with zlib fed and
// drained in slices of a few bytes instead of 4 GiB, and checks that the
// pieces joined inflate to the text with the CRC of the whole. Prints "ok",
// or what went wrong.
#include <zlib.h>

#include <cstdint>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "core/files/xlsx/deflate.hpp"

namespace {

using tabrix::xlsx::crc_joined;
using tabrix::xlsx::deflate_piece;
using tabrix::xlsx::DeflatedPiece;

// Worksheet-like text: repeats for the compressor to find, and a counter
// that keeps it from being one long run.
std::string sample(std::size_t size) {
    std::string text;
    for (std::uint32_t i = 0; text.size() < size; i = i * 1103515245 + 12345) {
        text += "<c r=\"A" + std::to_string(i % 100000) + "\"><v>" + std::to_string(i >> 7) + "</v></c>";
    }
    text.resize(size);
    return text;
}

std::string inflated(const std::string& deflated, std::size_t size) {
    std::string out(size + 1, '\0');
    z_stream stream{};
    inflateInit2(&stream, -15);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(deflated.data()));
    stream.avail_in = static_cast<uInt>(deflated.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = inflate(&stream, Z_FINISH);
    out.resize(out.size() - stream.avail_out);
    inflateEnd(&stream);
    return result == Z_STREAM_END ? out : "(inflate failed: " + std::to_string(result) + ")";
}

// The text in `pieces` pieces, each primed with the one before it.
std::string check(const std::string& text, std::size_t pieces, std::size_t slice) {
    std::string joined;
    std::uint32_t crc = 0;
    const std::size_t step = text.size() / pieces + 1;
    for (std::size_t at = 0, i = 0; i < pieces; at += step, ++i) {
        const std::string_view piece = std::string_view(text).substr(std::min(at, text.size()), step);
        const std::string_view before = std::string_view(text).substr(0, std::min(at, text.size()));
        const DeflatedPiece out = deflate_piece(piece, before, i + 1 == pieces, slice);
        if (out.raw_size != piece.size()) return "raw size";
        crc = i == 0 ? out.crc : crc_joined(crc, out.crc, out.raw_size);
        joined += out.bytes;
    }
    if (inflated(joined, text.size()) != text) return "the pieces do not inflate to the text";
    if (crc != crc32_z(0, reinterpret_cast<const Bytef*>(text.data()), text.size())) return "CRC";
    return "";
}

}  // namespace

int main() {
    struct Case {
        std::size_t size, pieces, slice;
    };
    const std::vector<Case> cases = {
        {0, 1, 7},          {0, 2, 7},       {5000, 1, 7},    {5000, 3, 7},
        {300000, 1, 8},     {300000, 4, 9},  {300000, 4, 4096}, {1 << 20, 3, 65536},
        {1 << 20, 3, tabrix::xlsx::kZlibSlice},
    };
    bool ok = true;
    for (const Case& c : cases) {
        const std::string failure = check(sample(c.size), c.pieces, c.slice);
        if (!failure.empty()) {
            std::cout << c.size << " bytes in " << c.pieces << " pieces, slices of " << c.slice << ": " << failure
                      << '\n';
            ok = false;
        }
    }
    if (ok) std::cout << "ok\n";
}
