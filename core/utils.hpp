#pragma once

#include <string>
#include <string_view>

#include "core/errors.hpp"
#include "core/structs/coordinate.hpp"

namespace tabrix {

// Column letters: 1 -> 'A', 27 -> 'AA', 65535 -> 'CRXO'; 0 -> ''.
// Coordinate text: the letters, then the row in decimal: (3, 2) -> 'B3', (7, 0) -> '7'.
// The size functions tell how many characters the writers put at `out`, so
// that a caller can write straight into the memory of its result.
std::size_t column_letters_size(Col column);
std::size_t letter_coordinate_size(Row row, Col column);
void write_column_letters(char* out, Col column);
void write_letter_coordinate(char* out, Row row, Col column);
std::string get_letter_coordinate(Row row, Col column);

// Reads a reference such as 'b3', '$D$10' or 'B3:C4' (the rest after the
// reference is ignored) after full Unicode upper-casing.
Result<Coordinate> letter_to_coordinate(std::string_view text);

// Walks a UTF-8 text as it reads after full Unicode upper-casing, for as long
// as the upper-cased text is ASCII. Only the prefix matters to the callers, so
// nothing is allocated: next() yields one ASCII character at a time and 0 at
// the first character whose capital form is not ASCII (or at the end).
class AsciiUpperReader {
public:
    explicit AsciiUpperReader(std::string_view text) : text_(text) {}

    char peek();
    char next();
    bool at_end();  // the whole text was read and all of it was ASCII

private:
    void refill();

    std::string_view text_;
    std::size_t pos_ = 0;
    std::string_view pending_;  // rest of a multi-letter capital form
    bool stopped_ = false;
};

// The text without the characters of the Unicode White_Space property at
// either end.
std::string_view trim_white_space(std::string_view text);

// True when the whole text upper-cases to exactly `word` (an ASCII capital word).
bool upper_equals(std::string_view text, std::string_view word);

}  // namespace tabrix
