/*
 * Converts between row and column numbers and letter coordinates such as AB12, trims Unicode white
 * space, and compares texts by their ASCII capitals. AsciiUpperReader yields a text's characters
 * one at a time as ASCII capitals, expanding the listed non-ASCII characters to their ASCII
 * capital letters and stopping at anything else. upper_equals and letter_to_coordinate read
 * through it. letter_to_coordinate parses on copies of the reader so that a part that is absent
 * consumes nothing.
 */
#include "core/utils.hpp"

#include <array>
#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>

namespace tabrix {

std::size_t column_letters_size(Col column) {
    // The bounds are the counts of columns with at most 1, 2 or 3 letters: 26, 26 + 676 = 702, and
    // 702 + 17576 = 18278. Column zero has no letters.
    return column == 0 ? 0 : column <= 26 ? 1 : column <= 702 ? 2 : column <= 18278 ? 3 : 4;
}

std::size_t letter_coordinate_size(Row row, Col column) {
    std::size_t digits = 1;
    // The bound is 64-bit so that it cannot wrap. Row 100 passes at bounds 10 and 100 and stops at
    // 1000, giving 3 digits; row 0 keeps 1 digit.
    for (std::uint64_t bound = 10; bound <= row; bound *= 10) ++digits;
    return column_letters_size(column) + digits;
}

void write_column_letters(char* out, Col column) {
    // Bijective base 26, from the last letter back.
    char* letter = out + column_letters_size(column);
    // Column 28 takes (27 % 26) giving 'B', then c = 27 / 26 = 1 gives 'A', which yields "AB".
    for (unsigned c = column; c != 0; c = (c - 1) / 26) *--letter = static_cast<char>('A' + (c - 1) % 26);
}

void write_letter_coordinate(char* out, Row row, Col column) {
    write_column_letters(out, column);
    // The digits are written backwards from the end of the coordinate. The do-while writes "0" for
    // row 0.
    char* digit = out + letter_coordinate_size(row, column);
    do {
        *--digit = static_cast<char>('0' + row % 10);
        row /= 10;
    } while (row != 0);
}

std::string get_letter_coordinate(Row row, Col column) {
    std::string text(letter_coordinate_size(row, column), '\0');
    write_letter_coordinate(text.data(), row, column);
    return text;
}

namespace {

constexpr auto kAsciiUpper = [] {
    std::array<char, 128> table{};
    // Maps only 'a' to 'z' to capitals; every other byte maps to itself.
    for (int c = 0; c < 128; ++c) table[c] = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    return table;
}();

// The non-ASCII characters whose full capital form begins with ASCII letters
// (the sharp s, the long s, the dotless i, the Latin ligatures, ...); where
// the capital form goes on with a combining mark, `ascii_only` is false.
struct CapitalForm {
    char32_t code;
    std::string_view ascii;
    bool ascii_only;
};
constexpr CapitalForm kCapitalForms[] = {
    {0x00DF, "SS", true},  {0x0131, "I", true},   {0x017F, "S", true},   {0x01F0, "J", false},
    {0x1E96, "H", false},  {0x1E97, "T", false},  {0x1E98, "W", false},  {0x1E99, "Y", false},
    {0x1E9A, "A", false},  {0xFB00, "FF", true},  {0xFB01, "FI", true},  {0xFB02, "FL", true},
    {0xFB03, "FFI", true}, {0xFB04, "FFL", true}, {0xFB05, "ST", true},  {0xFB06, "ST", true},
};

// Decodes one UTF-8 sequence at `pos`; nullopt for a malformed one.
std::optional<char32_t> decode_utf8(std::string_view text, std::size_t& pos) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char lead = byte(pos);
    std::size_t length = lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    // A lead byte below 0xC0 is rejected here, whether it is ASCII or a continuation byte. So is a
    // sequence that would run past the end.
    if (lead < 0xC0 || pos + length > text.size()) return std::nullopt;
    // Keeps the payload bits of the lead byte: for length 2, 0x7F >> 2 = 0x1F keeps five bits.
    char32_t code = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(pos + i) & 0xC0) != 0x80) return std::nullopt;
        code = (code << 6) | (byte(pos + i) & 0x3F);
    }
    // `pos` moves only after the whole sequence is valid.
    pos += length;
    return code;
}

bool is_capital(char c) { return c >= 'A' && c <= 'Z'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

void AsciiUpperReader::refill() {
    if (stopped_ || pos_ >= text_.size()) return;
    auto lead = static_cast<unsigned char>(text_[pos_]);
    if (lead < 0x80) {
        // NUL would read as the end; it is no letter of any reference.
        if (lead == 0) { stopped_ = true; return; }
        // `pending_` points into the static table, so copies of the reader stay valid.
        pending_ = std::string_view(&kAsciiUpper[lead], 1);
        ++pos_;
        return;
    }
    auto code = decode_utf8(text_, pos_);
    // Every non-ASCII character stops the reading, except a listed form whose capital is ASCII
    // only. A form with a combining mark still gives its letters, but nothing after them.
    stopped_ = true;
    if (!code) return;
    for (const auto& form : kCapitalForms) {
        if (form.code == *code) {
            pending_ = form.ascii;
            stopped_ = !form.ascii_only;
            return;
        }
    }
}

char AsciiUpperReader::peek() {
    if (pending_.empty()) refill();
    // 0 stands for no more characters, whether the text ended or the reading stopped.
    return pending_.empty() ? 0 : pending_.front();
}

char AsciiUpperReader::next() {
    char c = peek();
    if (c != 0) pending_.remove_prefix(1);
    return c;
}

// A stop also makes peek give 0. at_end is therefore true only when the text is exhausted, and a
// stopped reading never matches.
bool AsciiUpperReader::at_end() { return peek() == 0 && !stopped_; }

namespace {

// The UTF-8 forms of the characters with the Unicode White_Space property.
constexpr std::string_view kWhiteSpace[] = {
    "\t", "\n", "\v", "\f", "\r", " ",
    "\xC2\x85",                                                          // U+0085
    "\xC2\xA0",                                                          // U+00A0
    "\xE1\x9A\x80",                                                      // U+1680
    "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82", "\xE2\x80\x83",      // U+2000..
    "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87",
    "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A",                      // ..U+200A
    "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF",                      // U+2028, U+2029, U+202F
    "\xE2\x81\x9F",                                                      // U+205F
    "\xE3\x80\x80",                                                      // U+3000
};

// Most texts start and end with a byte no white space has at that place.
bool may_be_white_space(char end_byte) {
    const auto byte = static_cast<unsigned char>(end_byte);
    // Bytes of 0x80 and above may belong to a multi-byte white space, so they are checked against
    // the full list.
    return byte >= 0x80 || byte == ' ' || (byte >= '\t' && byte <= '\r');
}

template <class Has>
std::size_t white_space_length(Has has) {
    for (std::string_view space : kWhiteSpace) {
        if (has(space)) return space.size();
    }
    return 0;
}

}  // namespace

std::string_view trim_white_space(std::string_view text) {
    while (!text.empty() && may_be_white_space(text.front())) {
        const std::size_t length = white_space_length([&](std::string_view s) { return text.starts_with(s); });
        // A byte that could start a white space but matches none ends the trimming on that side.
        if (length == 0) break;
        text.remove_prefix(length);
    }
    while (!text.empty() && may_be_white_space(text.back())) {
        const std::size_t length = white_space_length([&](std::string_view s) { return text.ends_with(s); });
        if (length == 0) break;
        text.remove_suffix(length);
    }
    return text;
}

bool upper_equals(std::string_view text, std::string_view word) {
    AsciiUpperReader reader(text);
    for (char c : word) {
        if (reader.next() != c) return false;
    }
    // The word must be consumed and the reader exhausted: "sum" equals "SUM", but not "SU".
    return reader.at_end();
}

Result<Coordinate> letter_to_coordinate(std::string_view text) {
    AsciiUpperReader reader(text);

    // ((\$)?([A-Z]{1,3}))? : greedy, and skipped as a whole when no letter follows.
    std::optional<Col> column;
    {
        // Parsing on a copy leaves the reader in place when no letter follows. A '$' before digits
        // is then left for the row part.
        AsciiUpperReader trial = reader;
        if (trial.peek() == '$') trial.next();
        if (is_capital(trial.peek())) {
            unsigned value = 0;
            // This reads up to three letters in bijective base 26, where '@' is the character
            // before 'A': "AB" gives 1 * 26 + 2 = 28. A fourth letter is left unread.
            for (int n = 0; n < 3 && is_capital(trial.peek()); ++n) value = value * 26 + (trial.next() - '@');
            column = static_cast<Col>(value);
            reader = trial;
        }
    }

    // ((\$)?([0-9]+))?
    std::optional<Row> row;
    {
        AsciiUpperReader trial = reader;
        if (trial.peek() == '$') trial.next();
        if (is_digit(trial.peek())) {
            std::uint64_t value = 0;
            bool fits = true;
            while (is_digit(trial.peek())) {
                value = value * 10 + (trial.next() - '0');
                // An oversized row keeps consuming its digits. Resetting the value keeps the
                // 64-bit sum from wrapping, and `fits` stays false.
                if (value > std::numeric_limits<Row>::max()) { fits = false; value = 0; }
            }
            if (fits) row = static_cast<Row>(value);
        }
    }

    // The row is checked first, so a text with neither part reports the row. Text after the row is
    // not examined.
    if (!row) return Result<Coordinate>::failure("expected a row number in the letter reference, found none");
    if (!column) return Result<Coordinate>::failure("expected column letters in the letter reference, found none");
    return Coordinate{*row, *column};
}

}  // namespace tabrix
