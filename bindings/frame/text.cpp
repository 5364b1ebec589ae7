#include "bindings/frame/text.hpp"

#include <sys/mman.h>

#include <cstdint>

namespace tabrix::py {
namespace {

// The memory of a large str is fresh from the system on every call, and the
// first touch of each small page costs more than writing the text into it:
// ask for huge pages for the part of it that they can cover.
constexpr std::size_t kHugePage = std::size_t{2} << 20;
constexpr std::size_t kHugePagesFrom = 4 * kHugePage;

void prefer_huge_pages(void* data, std::size_t size) {
    if (size < kHugePagesFrom) return;
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t last = (begin + size) & ~(kHugePage - 1);
    // Only advice: where the system has no huge pages, small ones serve.
    if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

}  // namespace

PyObject* new_text(std::size_t length, char32_t widest) {
    PyObject* str = PyUnicode_New(static_cast<Py_ssize_t>(length), static_cast<Py_UCS4>(widest));
    if (str != nullptr) prefer_huge_pages(PyUnicode_DATA(str), length * PyUnicode_KIND(str));
    return str;
}

bool resize_text(Ref& text, std::size_t length) {
    PyObject* resized = text.release();
    // On failure the str stays as it was, and where it was.
    const bool done = PyUnicode_Resize(&resized, static_cast<Py_ssize_t>(length)) == 0;
    text = Ref::steal(resized);
    if (done) prefer_huge_pages(PyUnicode_DATA(resized), length * PyUnicode_KIND(resized));
    return done;
}

char32_t widest_of_units(PyObject* text) {
    if (PyUnicode_IS_ASCII(text)) return 0x7F;
    switch (PyUnicode_KIND(text)) {
        case PyUnicode_1BYTE_KIND: return 0xFF;
        case PyUnicode_2BYTE_KIND: return 0xFFFF;
        default: return 0x10FFFF;
    }
}

}  // namespace tabrix::py
