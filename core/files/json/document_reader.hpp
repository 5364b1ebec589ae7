#pragma once

#include <string_view>

#include "core/errors.hpp"
#include "core/structs/book.hpp"

namespace tabrix {

// A writable book made of a whole document text, with every field the text
// holds: the inverse of the JSON writer, so that the book's text is the text
// again (nulls come back as empty values, or as NaN for sizes). Anything but
// a document of this format fails with a message that says where: the line
// and column of a JSON syntax error, the path of a wrong field
// ("sheets[2].cells[15].row: ..."). A key that appears twice in an object,
// anywhere, is refused, as the writer never writes one so. Nothing is made
// unless all is well.
Result<Shared<Book>> read_document(std::string_view text);

}  // namespace tabrix
