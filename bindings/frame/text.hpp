#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "bindings/frame/python.hpp"
#include "bindings/frame/ref.hpp"
#include "core/text/short_copy.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tabrix::py {

// A new str of `length` characters, for the caller to write: code units of
// PyUnicode_KIND bytes at PyUnicode_DATA. `widest` is the widest character
// it will hold, and it must hold one that wide (or be ASCII): a str is
// always of the narrowest kind its characters allow.
PyObject* new_text(std::size_t length, char32_t widest);

// Makes `text`, a new str that nobody else holds yet, `length` characters
// long, keeping the first ones. False, with the error set and `text` as it
// was, when it cannot.
bool resize_text(Ref& text, std::size_t length);

// The widest character the units of a str may hold: 0x7F for an ASCII one.
char32_t widest_of_units(PyObject* text);

// Short texts, the usual cell value, are checked in two overlapping words,
// with no loop and no call.
inline bool is_ascii(const char* text, std::size_t size) {
    constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
    std::uint64_t first = 0;
    std::uint64_t last = 0;
    if (size >= 8) {
        for (std::size_t i = 0; i + 8 < size; i += 8) {
            std::memcpy(&first, text + i, 8);
            if (first & kHighBits) return false;
        }
        std::memcpy(&last, text + size - 8, 8);
    } else if (size >= 4) {
        std::memcpy(&first, text, 4);
        std::memcpy(&last, text + size - 4, 4);
    } else {
        for (std::size_t i = 0; i < size; ++i) first |= static_cast<unsigned char>(text[i]);
    }
    return ((first | last) & kHighBits) == 0;
}

// Whether the `size` bytes at the front of `storage` are ASCII, where
// `storage` is 16 bytes that may be read whole and `size` is at most 16: one
// mask, with no branch on the size, which mispredicts among texts of mixed
// lengths.
inline bool is_ascii_in_storage(const char* storage, std::size_t size) {
#if defined(__SSE2__)
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(storage));
    return (static_cast<unsigned>(_mm_movemask_epi8(bytes)) & ((1u << size) - 1)) == 0;
#else
    return is_ascii(storage, size);
#endif
}

// A new str holding ASCII text, copied in.
inline PyObject* ascii_text(const char* text, std::size_t size) {
    PyObject* str = PyUnicode_New(static_cast<Py_ssize_t>(size), 0x7F);
    if (str != nullptr) copy_short(reinterpret_cast<char*>(PyUnicode_1BYTE_DATA(str)), text, size);
    return str;
}

// A new str holding UTF-8 text, `ascii` telling whether it is ASCII. ASCII,
// the common case, is copied straight into the str; anything else goes
// through the interpreter's strict decoder, and so do the empty text and
// single characters, which it shares.
inline PyObject* utf8_text(const char* text, std::size_t size, bool ascii) {
    if (size < 2 || !ascii) return PyUnicode_DecodeUTF8(text, static_cast<Py_ssize_t>(size), nullptr);
    return ascii_text(text, size);
}

// The same, the text checked for ASCII here.
inline PyObject* text_from_utf8(const char* text, std::size_t size) {
    return utf8_text(text, size, is_ascii(text, size));
}

}  // namespace tabrix::py
