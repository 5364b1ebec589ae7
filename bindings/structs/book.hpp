#pragma once

#include "bindings/frame/object.hpp"
#include "core/structs/book.hpp"

namespace tabrix::py {

struct BookClass {
    using Payload = Shared<Book>;
    static constexpr const char* name = "Book";
    static inline PyTypeObject* type = nullptr;
};

// The document text as str, or its dictionary form through json.loads; a
// writer failure is a ValueError. Called after every model lock is released.
PyObject* json_text(const Result<TextChunks>& text);
PyObject* json_dict(const Result<TextChunks>& text);

}  // namespace tabrix::py
