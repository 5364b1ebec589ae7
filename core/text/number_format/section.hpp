#pragma once

// The compiled form of one section of a number format code: what the parser
// makes once and the formatters walk for every value. Internal to the engine.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tabrix {

// A colour a format code names: [Red] or [Color10].
struct FormatColour {
    std::uint32_t rgb;      // 0xRRGGBB
    std::string_view name;  // "Red" for a named colour, empty for [ColorN]
    bool operator==(const FormatColour&) const = default;
};

namespace number_format {

enum class Part : std::uint8_t {
    literal,
    digit,          // 0 # ? in one of the DigitPlaces
    decimal_point,  // of a plain or scientific number
    exponent,       // E+ or E-
    slash,          // of a fraction
    text,           // @
    general,        // General inside a section
    // date and time parts
    year2, year4, month, month2, month_abbr, month_full, month_letter, day, day2, day_abbr, day_full,
    hour, hour2, minute, minute2, second, second2, elapsed_hours, elapsed_minutes, elapsed_seconds,
    am_pm, second_fraction,
};

enum class DigitPlace : std::uint8_t { integer, fraction, exponent, numerator, denominator };

struct Token {
    Part part = Part::literal;
    char placeholder = 0;  // '0', '#' or '?' for a digit
    DigitPlace place = DigitPlace::integer;
    // A digit: its place counted from the right (integer, exponent, numerator)
    // or from the left (fraction, denominator). An elapsed part: its width.
    // A second fraction: its digits. AM/PM: 0 for AM/PM in any case, 1 for A/P, 2 for a/p.
    std::uint16_t index = 0;
    std::string text;  // a literal
};

enum class SectionKind : std::uint8_t { number, scientific, fraction, date, text, general, empty };

struct Condition {
    enum class Op : std::uint8_t { lt, le, gt, ge, eq, ne } op;
    double operand;
    bool holds(double value) const;
};

struct Section {
    SectionKind kind = SectionKind::empty;
    std::vector<Token> tokens;
    std::uint32_t literal_bytes = 0;  // of all literal tokens, to size the text before it is written
    std::optional<Condition> condition;
    std::optional<FormatColour> colour;
    // Numbers: how many placeholders of each place, and what scales the value.
    std::uint16_t integer_digits = 0, fraction_digits = 0, exponent_digits = 0;
    std::uint16_t numerator_digits = 0, denominator_digits = 0;
    std::uint32_t fixed_denominator = 0;  // # ?/16; 0 when the denominator is found
    bool grouping = false;                // a comma between integer placeholders
    bool exponent_plus = false;           // E+ shows the sign of a positive exponent
    bool engineering = false;             // ##0.0E+0: exponents in steps of integer_digits
    std::uint8_t percents = 0;            // each % multiplies by 100
    std::uint8_t thousands_scale = 0;     // each comma after the last integer placeholder divides by 1000
    // The common shape: [text] #,##0[.00] [text], '#' before '0' and no '?'
    // or text among the digits; written in one go, integer_zeros the least
    // integer digits shown.
    bool plain = false;
    std::uint16_t integer_zeros = 0;
    // Dates: hours on a 12-hour clock, and the smallest unit shown, in nanoseconds.
    bool twelve_hour = false;
    std::uint64_t time_unit = 0;
};

}  // namespace number_format
}  // namespace tabrix
