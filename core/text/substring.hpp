#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tabrix {

// Where `needle` (two bytes or more) first occurs in `text` at or after
// `from`, or npos. Sixteen places are tried at once on their first and last
// bytes, and only places where both agree are compared whole: unlike a
// search led by the first byte alone, a needle that starts with a common
// letter ("e b") does not stop the scan at every occurrence of that letter.
// Each candidate costs one compare of the needle, so this is for short
// needles.
inline std::size_t find_by_ends(std::string_view text, std::size_t from, std::string_view needle) {
    const std::size_t size = needle.size();
    if (from > text.size() || text.size() - from < size) return std::string_view::npos;
    const char* data = text.data();
    const std::size_t stop = text.size() - size + 1;  // places are [from, stop)
    std::size_t place = from;
#if defined(__SSE2__)
    const __m128i first = _mm_set1_epi8(needle.front());
    const __m128i last = _mm_set1_epi8(needle.back());
    for (; place + 16 <= stop; place += 16) {
        const __m128i starts = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + place));
        const __m128i ends = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + place + size - 1));
        auto candidates = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(starts, first), _mm_cmpeq_epi8(ends, last))));
        for (; candidates != 0; candidates &= candidates - 1) {
            const std::size_t at = place + static_cast<std::size_t>(__builtin_ctz(candidates));
            if (std::memcmp(data + at + 1, needle.data() + 1, size - 2) == 0) return at;
        }
    }
#endif
    return text.find(needle, place);
}

}  // namespace tabrix
