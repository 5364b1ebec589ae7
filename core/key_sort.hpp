#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace tabrix {

// Sorts items by their 64-bit `key` member. Sheets are listed in coordinate
// order many times over and the store hands cells out in hash order, so this
// is a least-significant-digit radix sort: a few linear passes, and none at
// all for a digit that every key shares (the high row bits, usually).
template <class Item>
void sort_by_key(std::vector<Item>& items) {
    constexpr std::size_t kSmall = 256;
    if (items.size() < kSmall) {
        std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.key < b.key; });
        return;
    }
    constexpr unsigned kBits = 16;
    constexpr std::size_t kBuckets = std::size_t{1} << kBits;
    std::uint64_t all_or = 0;
    std::uint64_t all_and = ~std::uint64_t{0};
    for (const Item& item : items) {
        all_or |= item.key;
        all_and &= item.key;
    }
    std::vector<Item> buffer(items.size());
    std::vector<std::size_t> offsets(kBuckets);
    for (unsigned shift = 0; shift < 64; shift += kBits) {
        const std::uint64_t mask = (kBuckets - 1) << shift;
        if ((all_or & mask) == (all_and & mask)) continue;  // every key has this digit
        std::fill(offsets.begin(), offsets.end(), 0);
        for (const Item& item : items) ++offsets[(item.key >> shift) & (kBuckets - 1)];
        std::size_t total = 0;
        for (std::size_t& offset : offsets) total += std::exchange(offset, total);
        for (const Item& item : items) buffer[offsets[(item.key >> shift) & (kBuckets - 1)]++] = item;
        items.swap(buffer);
    }
}

}  // namespace tabrix
