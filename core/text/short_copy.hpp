#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tabrix {

namespace detail {

// `size` is from sizeof(Word) to twice that: two overlapping moves.
template <class Word>
void copy_in_two_words(char* to, const char* from, std::size_t size) {
    Word first;
    Word last;
    std::memcpy(&first, from, sizeof(Word));
    std::memcpy(&last, from + size - sizeof(Word), sizeof(Word));
    std::memcpy(to, &first, sizeof(Word));
    std::memcpy(to + size - sizeof(Word), &last, sizeof(Word));
}

}  // namespace detail

// Copies `size` bytes. Texts of up to 16 bytes, the usual cell value, are
// moved in a few fixed-size steps with no call; an empty text may point
// nowhere.
inline void copy_short(char* to, const char* from, std::size_t size) {
    if (size >= 8 && size <= 16) {
        detail::copy_in_two_words<std::uint64_t>(to, from, size);
    } else if (size >= 4 && size < 8) {
        detail::copy_in_two_words<std::uint32_t>(to, from, size);
    } else if (size > 16) {
        std::memcpy(to, from, size);
    } else if (size > 0) {
        to[0] = from[0];
        to[size / 2] = from[size / 2];
        to[size - 1] = from[size - 1];
    }
}

}  // namespace tabrix
