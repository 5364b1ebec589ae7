#pragma once

#include <string>
#include <string_view>

#include "core/errors.hpp"
#include "core/structs/book.hpp"

namespace tabrix {

// A book in bytes, with every field of every cell as the model holds it
// (value kinds, NaN and the infinities included), for pickling; unlike the
// document text it loses nothing. Sheets that share cells through a copy
// come back as sheets with cells of their own.

// Takes the locks of a document walk: the book's, then one sheet's at a time.
std::string save_book(const Book& book);

// The book that save_book wrote; a failure, and no book, for any other bytes.
Result<Shared<Book>> restore_book(std::string_view bytes);

}  // namespace tabrix
