/*
 * Writes a zip archive strictly forward. put and its fixed-width forms append little-endian bytes
 * to the sink and advance offset_, the only position the writer knows. Each entry runs
 * begin_entry, any number of add calls, then end_entry. Entry records each one's offset, CRC and
 * sizes for finish, which writes the central directory and the end records after the last entry.
 */
#include "core/files/xlsx/zip_writer.hpp"

#include <limits>

namespace tabrix::xlsx {
namespace {

constexpr std::uint32_t kLocalHeader = 0x04034B50;
constexpr std::uint32_t kDataDescriptor = 0x08074B50;
constexpr std::uint32_t kCentralHeader = 0x02014B50;
constexpr std::uint32_t kZip64End = 0x06064B50;
constexpr std::uint32_t kZip64Locator = 0x07064B50;
constexpr std::uint32_t kEnd = 0x06054B50;

constexpr std::uint16_t kVersion = 20;       // deflate
constexpr std::uint16_t kVersionZip64 = 45;  // ZIP64 records
constexpr std::uint16_t kFollowingSizes = 0x0008;
constexpr std::uint16_t kDeflate = 8;
constexpr std::uint16_t kTime = 0;
constexpr std::uint16_t kDate = (1 << 5) | 1;  // 1980-01-01
constexpr std::uint16_t kZip64Extra = 0x0001;
constexpr std::uint32_t kMax32 = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint16_t kMax16 = std::numeric_limits<std::uint16_t>::max();

}  // namespace

void ZipWriter::put(std::string_view bytes) {
    out_.text() += bytes;
    offset_ += bytes.size();
}

void ZipWriter::put16(std::uint16_t value) {
    const char bytes[] = {static_cast<char>(value), static_cast<char>(value >> 8)};
    put({bytes, sizeof bytes});
}

void ZipWriter::put32(std::uint32_t value) {
    put16(static_cast<std::uint16_t>(value));
    put16(static_cast<std::uint16_t>(value >> 16));
}

void ZipWriter::put64(std::uint64_t value) {
    put32(static_cast<std::uint32_t>(value));
    put32(static_cast<std::uint32_t>(value >> 32));
}

void ZipWriter::begin_entry(std::string_view name, bool large) {
    // The offset is taken before the local header goes out, since the central directory points at
    // that header.
    entries_.push_back({std::string(name), offset_, 0, 0, 0, large});
    put32(kLocalHeader);
    put16(large ? kVersionZip64 : kVersion);
    // With this flag, the CRC and sizes in the local header are zero, and the data descriptor
    // after the data carries them.
    put16(kFollowingSizes);
    put16(kDeflate);
    put16(kTime);
    put16(kDate);
    put32(0);  // CRC and sizes follow the data
    put32(large ? kMax32 : 0);
    put32(large ? kMax32 : 0);
    put16(static_cast<std::uint16_t>(name.size()));
    // A large entry carries a 20-byte extra field: the 4-byte id and length plus two 64-bit zero
    // sizes.
    put16(large ? 20 : 0);
    put(name);
    if (large) {
        // Sizes of zero here say that the data descriptor holds them in 64 bits.
        put16(kZip64Extra);
        put16(16);
        put64(0);
        put64(0);
    }
}

void ZipWriter::add(const DeflatedPiece& piece) {
    Entry& entry = entries_.back();
    // The first piece's CRC is used as it stands; later ones are joined with crc_joined over the
    // piece's raw length. Valid only between begin_entry and end_entry.
    entry.crc = entry.raw == 0 ? piece.crc : crc_joined(entry.crc, piece.crc, piece.raw_size);
    entry.raw += piece.raw_size;
    entry.compressed += piece.bytes.size();
    put(piece.bytes);
}

void ZipWriter::end_entry() {
    const Entry& entry = entries_.back();
    put32(kDataDescriptor);
    put32(entry.crc);
    // A large entry's descriptor has 64-bit sizes, as the ZIP64 field in its local header
    // announced.
    if (entry.large) {
        put64(entry.compressed);
        put64(entry.raw);
    } else {
        put32(static_cast<std::uint32_t>(entry.compressed));
        put32(static_cast<std::uint32_t>(entry.raw));
    }
}

void ZipWriter::entry(std::string_view name, std::string_view raw) {
    begin_entry(name, raw.size() >= kLargeEntry);
    add(deflate_piece(raw, {}, true));
    end_entry();
}

void ZipWriter::put_central(const Entry& entry) {
    // A field that does not fit in 32 bits moves to the ZIP64 extra field,
    // in this order, and reads 0xFFFFFFFF in its place.
    const bool raw64 = entry.raw >= kMax32;
    // Compared with >= so that a value of exactly 0xFFFFFFFF, which would read as the placeholder,
    // also moves.
    const bool compressed64 = entry.compressed >= kMax32;
    const bool offset64 = entry.offset >= kMax32;
    // Eight bytes per moved field: an entry at offset 5 GiB whose sizes fit gets extra 8, and an
    // extra field of 12 bytes with its header.
    const std::uint16_t extra = static_cast<std::uint16_t>(8 * (raw64 + compressed64 + offset64));
    const bool zip64 = entry.large || extra != 0;
    put32(kCentralHeader);
    put16(zip64 ? kVersionZip64 : kVersion);
    put16(zip64 ? kVersionZip64 : kVersion);
    put16(kFollowingSizes);
    put16(kDeflate);
    put16(kTime);
    put16(kDate);
    put32(entry.crc);
    put32(compressed64 ? kMax32 : static_cast<std::uint32_t>(entry.compressed));
    put32(raw64 ? kMax32 : static_cast<std::uint32_t>(entry.raw));
    put16(static_cast<std::uint16_t>(entry.name.size()));
    put16(extra == 0 ? 0 : extra + 4);
    put16(0);  // comment
    put16(0);  // disk
    put16(0);  // internal attributes
    put32(0);  // external attributes
    put32(offset64 ? kMax32 : static_cast<std::uint32_t>(entry.offset));
    put(entry.name);
    if (extra != 0) {
        put16(kZip64Extra);
        put16(extra);
        if (raw64) put64(entry.raw);
        if (compressed64) put64(entry.compressed);
        if (offset64) put64(entry.offset);
    }
}

void ZipWriter::finish() {
    const std::uint64_t directory = offset_;
    for (const Entry& entry : entries_) put_central(entry);
    const std::uint64_t directory_size = offset_ - directory;
    const std::uint64_t count = entries_.size();
    // Any total past its 16- or 32-bit field adds a ZIP64 end record, and the 20-byte locator just
    // before the end record, where ZipReader looks for it.
    if (count >= kMax16 || directory >= kMax32 || directory_size >= kMax32) {
        const std::uint64_t zip64_end = offset_;
        put32(kZip64End);
        // 44 is the record's 56 bytes less its signature and this size field.
        put64(44);  // the size of the rest of this record
        put16(kVersionZip64);
        put16(kVersionZip64);
        put32(0);
        put32(0);
        put64(count);
        put64(count);
        put64(directory_size);
        put64(directory);
        put32(kZip64Locator);
        // The ZIP64 record's disk, then its offset, then one disk in all.
        put32(0);
        put64(zip64_end);
        put32(1);
    }
    put32(kEnd);
    put16(0);
    put16(0);
    // Counts, sizes and offsets that do not fit read as all ones, which sends the reader to the
    // ZIP64 record.
    put16(count >= kMax16 ? kMax16 : static_cast<std::uint16_t>(count));
    put16(count >= kMax16 ? kMax16 : static_cast<std::uint16_t>(count));
    put32(directory_size >= kMax32 ? kMax32 : static_cast<std::uint32_t>(directory_size));
    put32(directory >= kMax32 ? kMax32 : static_cast<std::uint32_t>(directory));
    put16(0);  // comment
}

}  // namespace tabrix::xlsx
