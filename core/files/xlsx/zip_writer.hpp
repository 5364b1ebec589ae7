#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "core/files/piece_out.hpp"
#include "core/files/xlsx/deflate.hpp"

namespace tabrix::xlsx {

// A zip archive written front to back, never seeking, so that it can go to
// any sink (a pipe, a web response): each entry's sizes and CRC follow its
// data in a data descriptor. ZIP64 records appear only where a size, an
// offset or the number of entries needs them. Every time stamp is
// 1980-01-01 00:00, so that equal books give equal bytes. The bytes go to
// `out`, which hands them on where the writer rests.
class ZipWriter {
public:
    // Entries whose data may come near 4 GiB get ZIP64 sizes: past this
    // many raw bytes, as its compressed size may exceed the raw one a little.
    static constexpr std::uint64_t kLargeEntry = std::numeric_limits<std::uint32_t>::max() / 2;

    explicit ZipWriter(PieceOut& out) : out_(out) {}

    // An entry whose data follows in pieces. `large` asks for ZIP64 sizes in
    // its data descriptor, for data that may reach 4 GiB.
    void begin_entry(std::string_view name, bool large);
    void add(const DeflatedPiece& piece);
    void end_entry();
    // A whole entry at once, with ZIP64 sizes when it is large.
    void entry(std::string_view name, std::string_view raw);
    // The central directory and the end records.
    void finish();

private:
    struct Entry {
        std::string name;
        std::uint64_t offset = 0;
        std::uint32_t crc = 0;
        std::uint64_t compressed = 0;
        std::uint64_t raw = 0;
        bool large = false;
    };

    void put(std::string_view bytes);
    void put16(std::uint16_t value);
    void put32(std::uint32_t value);
    void put64(std::uint64_t value);
    void put_central(const Entry& entry);

    PieceOut& out_;
    std::uint64_t offset_ = 0;  // bytes of the archive so far
    std::vector<Entry> entries_;
};

}  // namespace tabrix::xlsx
