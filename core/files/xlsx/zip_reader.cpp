/*
 * Reads a zip archive held in memory without copying it. The constructor finds the end record,
 * switches to ZIP64 totals when a locator sits right before it, and read_directory parses every
 * central entry into entries_. find looks up an entry by name. extract checks the entry, takes its
 * declared size from a shared InflateBudget, and copies or inflates it into a buffer of exactly
 * that size. Every field is read through Bytes, whose bounds checks turn a truncated or forged
 * offset into an error through unreadable().
 */
#include "core/files/xlsx/zip_reader.hpp"

#include <algorithm>
#include <cstring>
#include <memory>

#include <libdeflate.h>

#include "core/files/xlsx/unreadable.hpp"

namespace tabrix::xlsx {
namespace {

constexpr std::uint32_t kLocalHeader = 0x04034b50;
constexpr std::uint32_t kCentralHeader = 0x02014b50;
constexpr std::uint32_t kEndOfDirectory = 0x06054b50;
constexpr std::uint32_t kZip64Locator = 0x07064b50;
constexpr std::uint32_t kZip64End = 0x06064b50;
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kCentralSize = 46;
constexpr std::size_t kLocalSize = 30;
constexpr std::uint16_t kZip64Extra = 0x0001;
constexpr std::uint16_t kEncrypted = 0x0001;
constexpr std::uint16_t kStored = 0;
constexpr std::uint16_t kDeflated = 8;
// Deflate makes at most about 1032 bytes of one: an entry that declares more
// than that of its compressed size cannot be honest.
constexpr std::uint64_t kMostInflation = 1032;

[[noreturn]] void broken(const std::string& what) { unreadable("not a readable zip archive: " + what); }

// Little-endian fields at a checked offset of the archive.
class Bytes {
public:
    explicit Bytes(std::string_view bytes) : bytes_(bytes) {}

    // Compares size with the room left after `at` instead of adding the two, so a forged 64-bit
    // offset cannot wrap round and pass.
    bool has(std::uint64_t at, std::uint64_t size) const { return at <= bytes_.size() && size <= bytes_.size() - at; }
    template <class T>
    T get(std::uint64_t at) const {
        if (!has(at, sizeof(T))) broken("a record runs past the end of the file");
        T value = 0;
        for (std::size_t i = 0; i < sizeof(T); ++i) {
            value |= static_cast<T>(static_cast<T>(static_cast<unsigned char>(bytes_[at + i])) << (8 * i));
        }
        return value;
    }
    std::string_view span(std::uint64_t at, std::uint64_t size) const {
        if (!has(at, size)) broken("a record runs past the end of the file");
        return bytes_.substr(at, size);
    }
    std::size_t size() const { return bytes_.size(); }

private:
    std::string_view bytes_;
};

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        return lower(x) == lower(y);
    });
}

// One is made per extract call and freed on every way out, exceptions included; a failed
// allocation throws std::bad_alloc.
struct Decompressor {
    libdeflate_decompressor* handle = libdeflate_alloc_decompressor();
    Decompressor() {
        if (handle == nullptr) throw std::bad_alloc();
    }
    ~Decompressor() { libdeflate_free_decompressor(handle); }
    Decompressor(const Decompressor&) = delete;
    Decompressor& operator=(const Decompressor&) = delete;
};

}  // namespace

void InflateBudget::take(std::uint64_t size, std::string_view entry) {
    // A compare-and-swap loop lets several threads draw on one budget: a failed exchange reloads
    // `left`, the check runs again against the newer value, and the budget never drops below zero.
    std::uint64_t left = left_.load(std::memory_order_relaxed);
    do {
        if (size > left) {
            unreadable(std::string(entry) + ": inflating it would pass " + std::to_string(limit_) +
                       " bytes in all, the limit max_bytes sets (pass a larger max_bytes to read it)");
        }
    } while (!left_.compare_exchange_weak(left, left - size, std::memory_order_relaxed));
}

bool looks_like_zip(std::string_view bytes) {
    // An archive with entries begins with a local header; one with none begins with its end
    // record.
    return bytes.starts_with("PK\x03\x04") || bytes.starts_with("PK\x05\x06");
}

ZipReader::ZipReader(std::string_view archive) : archive_(archive) {
    const Bytes bytes(archive);
    if (archive.size() < kEndSize) broken("too short for one");
    // The end record sits within the last 64 KiB, before the archive's comment.
    const std::size_t lowest = archive.size() > kEndSize + 0xFFFF ? archive.size() - kEndSize - 0xFFFF : 0;
    std::size_t end = archive.size() - kEndSize;
    while (bytes.get<std::uint32_t>(end) != kEndOfDirectory) {
        if (end == lowest) broken("no end of central directory record");
        --end;
    }
    // Total entries, directory size and directory offset sit at offsets 10, 12 and 16 of the end
    // record.
    std::uint64_t count = bytes.get<std::uint16_t>(end + 10);
    std::uint64_t size = bytes.get<std::uint32_t>(end + 12);
    std::uint64_t offset = bytes.get<std::uint32_t>(end + 16);
    // A ZIP64 locator is the 20 bytes just before the end record and holds the ZIP64 record's
    // offset at its byte 8; when present, its 64-bit totals replace the 32-bit ones.
    if (end >= 20 && bytes.get<std::uint32_t>(end - 20) == kZip64Locator) {
        const std::uint64_t at = bytes.get<std::uint64_t>(end - 20 + 8);
        if (bytes.get<std::uint32_t>(at) != kZip64End) broken("a ZIP64 locator that points at no ZIP64 record");
        count = bytes.get<std::uint64_t>(at + 32);
        size = bytes.get<std::uint64_t>(at + 40);
        offset = bytes.get<std::uint64_t>(at + 48);
    }
    read_directory(offset, size, count);
}

void ZipReader::read_directory(std::uint64_t offset, std::uint64_t size, std::uint64_t count) {
    const Bytes bytes(archive_);
    if (!bytes.has(offset, size)) broken("the central directory lies outside the file");
    // Each entry takes at least 46 bytes, so a forged count is refused before reserve() can ask
    // for that many entries.
    if (count > size / kCentralSize) broken("more entries than the central directory holds");
    entries_.reserve(count);
    std::uint64_t at = offset;
    for (std::uint64_t i = 0; i < count; ++i) {
        if (bytes.get<std::uint32_t>(at) != kCentralHeader) broken("a damaged central directory entry");
        ZipEntry entry;
        entry.flags = bytes.get<std::uint16_t>(at + 8);
        entry.method = bytes.get<std::uint16_t>(at + 10);
        entry.compressed = bytes.get<std::uint32_t>(at + 20);
        entry.size = bytes.get<std::uint32_t>(at + 24);
        const std::uint16_t name_size = bytes.get<std::uint16_t>(at + 28);
        const std::uint16_t extra_size = bytes.get<std::uint16_t>(at + 30);
        const std::uint16_t comment_size = bytes.get<std::uint16_t>(at + 32);
        entry.header_offset = bytes.get<std::uint32_t>(at + 42);
        entry.name = bytes.span(at + kCentralSize, name_size);
        // ZIP64 sizes and offset, each present only where its field is full.
        std::uint64_t extra = at + kCentralSize + name_size;
        const std::uint64_t extra_end = extra + extra_size;
        // Walks the extra field's id and length pairs; ids other than ZIP64 are skipped by their
        // length.
        while (extra + 4 <= extra_end) {
            const std::uint16_t id = bytes.get<std::uint16_t>(extra);
            const std::uint16_t length = bytes.get<std::uint16_t>(extra + 2);
            std::uint64_t field = extra + 4;
            const std::uint64_t field_end = field + length;
            if (id == kZip64Extra) {
                // ZIP64 values come in the order size, compressed, offset, each one only for a
                // field that reads 0xFFFFFFFF.
                for (std::uint64_t* value : {&entry.size, &entry.compressed, &entry.header_offset}) {
                    if (*value != 0xFFFFFFFF) continue;
                    if (field + 8 > field_end) broken("a short ZIP64 field in entry " + entry.name);
                    *value = bytes.get<std::uint64_t>(field);
                    field += 8;
                }
            }
            extra = field_end;
        }
        entries_.push_back(std::move(entry));
        at += kCentralSize + name_size + extra_size + comment_size;
    }
}

// An exact match wins over a case-insensitive one; among equal names, the first in directory order
// is returned.
const ZipEntry* ZipReader::find(std::string_view name) const {
    for (const ZipEntry& entry : entries_) {
        if (entry.name == name) return &entry;
    }
    for (const ZipEntry& entry : entries_) {
        if (equal_ignoring_case(entry.name, name)) return &entry;
    }
    return nullptr;
}

PartBuffer ZipReader::extract(const ZipEntry& entry, InflateBudget& budget) const {
    const Bytes bytes(archive_);
    const std::string& name = entry.name;
    if (entry.flags & kEncrypted) unreadable(name + ": the entry is encrypted, which is not supported");
    if (entry.method != kStored && entry.method != kDeflated) {
        unreadable(name + ": compression method " + std::to_string(entry.method) + ", which is not supported");
    }
    if (bytes.get<std::uint32_t>(entry.header_offset) != kLocalHeader) broken("no local header for " + name);
    // Data starts after the local header's own name and extra lengths, at its bytes 26 and 28,
    // which need not equal the central ones.
    const std::uint64_t data = entry.header_offset + kLocalSize + bytes.get<std::uint16_t>(entry.header_offset + 26) +
                               bytes.get<std::uint16_t>(entry.header_offset + 28);
    const std::string_view packed = bytes.span(data, entry.compressed);
    const bool stored = entry.method == kStored;
    // Stored data must be as long as declared; deflated data may declare at most about 1032 times
    // its size. With 10 compressed bytes, 12383 passes, and 12384 is refused because 12384 / 1032
    // = 12 > 11.
    if (stored ? entry.size != entry.compressed : entry.size / kMostInflation > entry.compressed + 1) {
        unreadable(name + ": declares " + std::to_string(entry.size) + " bytes from " +
                   std::to_string(entry.compressed) + ", more than its data can hold");
    }
    // The budget is taken before the output buffer is allocated, so a refused entry allocates
    // nothing.
    budget.take(entry.size, name);
    PartBuffer out(entry.size);
    if (stored) {
        std::memcpy(out.data(), packed.data(), packed.size());
        return out;
    }
    Decompressor decompressor;
    std::size_t made = 0;
    const libdeflate_result result = libdeflate_deflate_decompress(decompressor.handle, packed.data(), packed.size(),
                                                                   out.data(), out.size(), &made);
    // The buffer is exactly the declared size, so more output than that shows up as insufficient
    // space.
    if (result == LIBDEFLATE_INSUFFICIENT_SPACE) {
        unreadable(name + ": inflates to more than the " + std::to_string(entry.size) + " bytes it declares");
    }
    if (result != LIBDEFLATE_SUCCESS) unreadable(name + ": damaged compressed data");
    // Less output than declared is also refused, so every extracted entry is exactly entry.size
    // bytes.
    if (made != entry.size) {
        unreadable(name + ": inflates to " + std::to_string(made) + " bytes, not the " +
                   std::to_string(entry.size) + " it declares");
    }
    return out;
}

}  // namespace tabrix::xlsx
