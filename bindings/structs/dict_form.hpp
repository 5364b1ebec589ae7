#pragma once

#include "bindings/frame/python.hpp"
#include "core/structs/book.hpp"
#include "core/threads/rw_lock.hpp"

namespace tabrix::py {

// The dictionary form of a book, made straight from the model: object for
// object what json.loads makes of its text. `before` is the lock that leads
// to the book (a service's own), or null. The model is read in batches, and
// the objects are made between them with no model lock held.
PyObject* dict_form(const Book& book, RwLock* before);

}  // namespace tabrix::py
