#include "bindings/frame/text.hpp"

#include "core/memory/fresh_pages.hpp"

namespace tabrix::py {

// The memory of a large str is fresh from the system on every call
// (core/memory/fresh_pages.hpp).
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
