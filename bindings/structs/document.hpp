#pragma once

#include <optional>

#include "bindings/frame/python.hpp"
#include "core/structs/book.hpp"
#include "core/threads/rw_lock.hpp"

namespace tabrix::py {

// to_json and to_dict of Book and Service: the document of `book`, whose
// locks are taken after `before` (a service's own lock), or alone when it is
// null.

// The document text as a str.
PyObject* document_text(const Book& book, RwLock* before);

// Its dictionary form, as the `loads` of the module `json` makes it of the
// text; made straight from the model when that loads is the standard one.
PyObject* document_dict(const Book& book, RwLock* before);

// The document of a Book or a Service object, for the package's writers: its
// book and the lock a walk takes before the book's (the service's own, or
// null), both kept alive by the object. Nullopt, with no error set, for any
// other object.
struct DocumentSource {
    const Book* book;
    RwLock* before;
};
std::optional<DocumentSource> document_source(PyObject* object);

}  // namespace tabrix::py
