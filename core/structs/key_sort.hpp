#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace tabrix {

// Sorts items by their 64-bit `key` member, a coordinate key (row in the
// high bits, column in the low 16). Sheets are listed in coordinate order
// again and again while the store hands cells out in hash order, so this is
// a distribution sort, not a comparison sort: when the rows in use are about
// as many as the items, one counting pass files the items by row and each
// row's few items are then sorted in place; otherwise a least-significant
// digit radix sort takes a pass per 16-bit digit that varies.
template <class Item>
void sort_by_key(std::vector<Item>& items) {
    auto by_key = [](const Item& a, const Item& b) { return a.key < b.key; };
    constexpr std::size_t kSmall = 256;
    if (items.size() < kSmall) {
        std::sort(items.begin(), items.end(), by_key);
        return;
    }
    std::uint64_t all_or = 0;
    std::uint64_t all_and = ~std::uint64_t{0};
    std::uint64_t lowest_row = ~std::uint64_t{0};
    std::uint64_t highest_row = 0;
    for (const Item& item : items) {
        all_or |= item.key;
        all_and &= item.key;
        lowest_row = std::min(lowest_row, item.key >> 16);
        highest_row = std::max(highest_row, item.key >> 16);
    }
    std::vector<Item> buffer(items.size());

    if (highest_row - lowest_row < 2 * items.size()) {
        std::vector<std::size_t> starts(highest_row - lowest_row + 2);
        for (const Item& item : items) ++starts[(item.key >> 16) - lowest_row + 1];
        for (std::size_t i = 1; i < starts.size(); ++i) starts[i] += starts[i - 1];
        std::vector<std::size_t> next(starts.begin(), starts.end() - 1);
        for (const Item& item : items) buffer[next[(item.key >> 16) - lowest_row]++] = item;
        for (std::size_t row = 0; row + 1 < starts.size(); ++row) {
            auto first = buffer.begin() + static_cast<std::ptrdiff_t>(starts[row]);
            auto last = buffer.begin() + static_cast<std::ptrdiff_t>(starts[row + 1]);
            if (last - first > 1) std::sort(first, last, by_key);
        }
        items.swap(buffer);
        return;
    }

    constexpr unsigned kBits = 16;
    constexpr std::size_t kBuckets = std::size_t{1} << kBits;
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
