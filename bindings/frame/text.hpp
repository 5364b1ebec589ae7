#pragma once

#include "bindings/frame/python.hpp"
#include "core/text_buffer.hpp"

namespace tabrix::py {

// A new str holding a long UTF-8 text written in chunks: the size and width
// are known from what the writer reported, so the characters are decoded
// straight into the str's own storage.
PyObject* to_python(const TextChunks& text);

}  // namespace tabrix::py
