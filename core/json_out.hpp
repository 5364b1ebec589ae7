#pragma once

#include <charconv>
#include <cstddef>
#include <string_view>

#include "core/datetime.hpp"
#include "core/numbers.hpp"
#include "core/text_buffer.hpp"
#include "core/utils.hpp"

namespace tabrix::json {

// How a JSON text is put down, apart from what it says (the document writer
// in structs/book.cpp): ascii() for text that never needs escaping (keys,
// punctuation, true, null), string() for a JSON string made of UTF-8 text,
// and integer(), real() and datetime() for values.

// Appends to the last buffer of a text made of chunks.
class Append {
public:
    explicit Append(TextChunks& text) : text_(text) {
        if (text_.chunks.empty()) text_.chunks.emplace_back();
    }

    void ascii(std::string_view text) { out() += text; }
    void string(std::string_view text) { append_json_string(out(), text); }
    template <class Integer>
    void integer(Integer value) {
        char* at = out().room(kIntegerMaxSize);
        out().commit(std::to_chars(at, at + kIntegerMaxSize, value).ptr);
    }
    void real(double value) { out().commit(write_float_json(out().room(kFloatJsonMaxSize), value)); }
    void datetime(const DateTime& value) {
        char* at = out().room(kDateTimeMaxSize + 2);
        *at = '"';
        char* end = write_datetime(at + 1, value, 'T');
        *end = '"';
        out().commit(end + 1);
    }

private:
    static constexpr std::size_t kIntegerMaxSize = 11;  // "-2147483648"

    TextBuffer& out() { return text_.chunks.back(); }

    TextChunks& text_;
};

}  // namespace tabrix::json
