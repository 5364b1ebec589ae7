#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/files/xlsx/part_buffer.hpp"

namespace tabrix::xlsx {

// How many bytes the entries read from one archive may inflate to, in all:
// each entry takes its declared size before a byte is inflated, so that no
// archive, however built, makes the reader hold more.
class InflateBudget {
public:
    explicit InflateBudget(std::uint64_t limit) : limit_(limit), left_(limit) {}
    // Takes `size` bytes of the budget for `entry`, or throws Unreadable.
    void take(std::uint64_t size, std::string_view entry);
    std::uint64_t limit() const { return limit_; }

private:
    std::uint64_t limit_;
    std::atomic<std::uint64_t> left_;
};

struct ZipEntry {
    std::string name;
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint64_t compressed = 0;
    std::uint64_t size = 0;  // as the central directory declares it
    std::uint64_t header_offset = 0;
};

// A zip archive in memory, read from its central directory (ZIP64 records
// included). Entries are found by name, ignoring letter case as the
// package format does, and inflated whole, to exactly their declared size.
class ZipReader {
public:
    explicit ZipReader(std::string_view archive);

    const ZipEntry* find(std::string_view name) const;
    // The entry's bytes: stored or deflated data, whose size must be the
    // declared one. Throws Unreadable naming the entry otherwise.
    PartBuffer extract(const ZipEntry& entry, InflateBudget& budget) const;

private:
    void read_directory(std::uint64_t offset, std::uint64_t size, std::uint64_t count);

    std::string_view archive_;
    std::vector<ZipEntry> entries_;
};

// Whether the bytes open as a zip archive does.
bool looks_like_zip(std::string_view bytes);

}  // namespace tabrix::xlsx
