/*
 * Declares BookClass, which ties the Python Book type to its Shared<Book> payload.
 */
#pragma once

#include "bindings/frame/object.hpp"
#include "core/structs/book.hpp"

namespace tabrix::py {

struct BookClass {
    using Payload = Shared<Book>;
    static constexpr const char* name = "Book";
    static inline PyTypeObject* type = nullptr;
};

}  // namespace tabrix::py
