#pragma once

// The first step of compiling a section of a number format code: its
// characters read into pieces. Internal to the engine.

#include <string>
#include <string_view>
#include <vector>

#include "core/text/number_format/section.hpp"

namespace tabrix::number_format {

// A lexed piece of a section: a token, or a comma, decimal point, slash or
// digit character whose meaning depends on what is around it.
struct Lexed {
    enum class Kind : std::uint8_t { token, comma, point, slash, digit_char } kind;
    Token token;
    std::size_t offset;  // in the whole code
};

inline Token token(Part part, char placeholder = 0, std::uint16_t index = 0) {
    Token made;
    made.part = part;
    made.placeholder = placeholder;
    made.index = index;
    return made;
}

inline Token literal_token(std::string text) {
    Token made;
    made.text = std::move(text);
    return made;
}

// "<what> at offset <offset>", the shape of every message of a code.
inline std::string at_offset(std::string what, std::size_t offset) {
    return std::move(what) + " at offset " + std::to_string(offset);
}

// Reads code[begin, end) into `pieces`, and into `out` what its brackets and
// percent signs say (colour, condition, percents). False with `error` set.
bool lex_section(std::string_view code, std::size_t begin, std::size_t end, std::vector<Lexed>& pieces,
                 Section& out, std::string& error);

}  // namespace tabrix::number_format
