/*
 * Asks the kernel to back ranges of 8 MiB or more with huge pages, over the whole 2 MiB pages
 * inside the range only.
 */
#include "core/memory/fresh_pages.hpp"

#include <sys/mman.h>

#include <cstdint>

namespace tabrix {
namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;
constexpr std::size_t kHugePagesFrom = 4 * kHugePage;

}  // namespace

void prefer_huge_pages(void* data, std::size_t size) {
    if (size < kHugePagesFrom) return;
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    // first rounds the start up and last rounds the end down to multiples of 2 MiB, so no advice
    // reaches memory outside [data, data + size).
    const std::uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t last = (begin + size) & ~(kHugePage - 1);
    if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

}  // namespace tabrix
