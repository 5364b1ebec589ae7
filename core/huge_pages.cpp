/*
 * Advises MADV_HUGEPAGE only on the whole 2 MiB pages inside the block, rounding its start up and
 * its end down, and skips blocks under 8 MiB.
 */
#include "core/huge_pages.hpp"

#include <sys/mman.h>

#include <cstdint>

namespace tabrix {

void advise_huge_pages(void* start, std::size_t size) {
    constexpr std::uintptr_t kHuge = std::uintptr_t{2} << 20;
    if (size < 4 * kHuge) return;
    const auto first = (reinterpret_cast<std::uintptr_t>(start) + kHuge - 1) & ~(kHuge - 1);
    const auto last = (reinterpret_cast<std::uintptr_t>(start) + size) & ~(kHuge - 1);
    if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

}  // namespace tabrix
