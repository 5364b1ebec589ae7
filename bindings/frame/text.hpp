#pragma once

#include <cstddef>

#include "bindings/frame/python.hpp"
#include "core/text_buffer.hpp"

namespace tabrix::py {

// A new str holding a long UTF-8 text written in chunks: the size and width
// are known from what the writer reported, so the characters are decoded
// straight into the str's own storage.
PyObject* to_python(const TextChunks& text);

// A new str holding UTF-8 text that is known to be well-formed.
PyObject* text_from_utf8(const char* text, std::size_t size);

}  // namespace tabrix::py
