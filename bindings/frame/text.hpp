#pragma once

#include <cstddef>

#include "bindings/frame/python.hpp"

namespace tabrix::py {

// A new str of `length` characters, for the caller to write: code units of
// PyUnicode_KIND bytes at PyUnicode_DATA. `widest` is the widest character
// it will hold, and it must hold one that wide (or be ASCII): a str is
// always of the narrowest kind its characters allow.
PyObject* new_text(std::size_t length, char32_t widest);

// Makes `text`, a new str that nobody else holds yet, `length` characters
// long, keeping the first ones. False, with the error set and `text` as it
// was, when it cannot.
bool resize_text(PyObject*& text, std::size_t length);

// The widest character the units of a str may hold: 0x7F for an ASCII one.
char32_t widest_of_units(PyObject* text);

// A new str holding UTF-8 text that is known to be well-formed.
PyObject* text_from_utf8(const char* text, std::size_t size);

}  // namespace tabrix::py
