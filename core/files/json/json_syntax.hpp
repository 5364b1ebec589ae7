#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace tabrix::json {

// Where a text stops being JSON, and why: for the message of a text that the
// parser refused, which says only that it did.
struct SyntaxError {
    std::size_t offset;  // in bytes
    std::string_view reason;
};

// The first place where `text` is not one JSON value (RFC 8259, UTF-8),
// nested at most `max_depth` deep; none when it is one. Numbers too large for
// a 64-bit float, or integers beyond 64 bits, count as errors. It keeps its
// own stack, so any nesting is safe.
std::optional<SyntaxError> find_syntax_error(std::string_view text, std::size_t max_depth);

// The 1-based line and column (in characters) of a byte offset.
struct TextPosition {
    std::size_t line;
    std::size_t column;
};
TextPosition position_of(std::string_view text, std::size_t offset);

}  // namespace tabrix::json
