#include "core/text/number_format/general.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "core/text/number_format/decimal.hpp"

namespace tabrix::number_format {
namespace {

constexpr std::size_t kWidth = 11;
constexpr int kSmallestPlain = -4;  // 0.0001 shows as it is; 0.00001 as 1E-05

void append_exponent(std::string& out, int exponent) {
    out += exponent < 0 ? "E-" : "E+";
    const unsigned magnitude = static_cast<unsigned>(exponent < 0 ? -exponent : exponent);
    if (magnitude < 10) out += '0';
    out += std::to_string(magnitude);
}

void append_scientific(std::string& out, Significant digits) {
    // d.dddddE+XX is 11 characters; a three-digit exponent leaves four decimals.
    const int decimals = std::abs(digits.exponent) >= 100 ? 4 : 5;
    round_significant(digits, 1 + decimals);
    if (std::abs(digits.exponent) >= 100 && decimals == 5) round_significant(digits, 5);
    int last = decimals;
    while (last > 0 && digits.digits[last] == '0') --last;
    out += digits.digits[0];
    if (last > 0) {
        out += '.';
        out.append(digits.digits + 1, static_cast<std::size_t>(last));
    }
    append_exponent(out, digits.exponent);
}

// The common case, cheaply: when the shortest digits that read back as the
// value fit in plain form, they are what rounding to 15 digits and then to
// the width gives (the value is within a 17th digit of them), so no rounding
// is needed. False, with nothing appended, when they do not fit.
bool append_short(std::string& out, double value) {
    char text[32];
    const char* end = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific).ptr;
    // "d[.ddd]e+XX"
    const char* mark = std::find(static_cast<const char*>(text), end, 'e');
    int exponent = 0;
    std::from_chars(mark + (mark[1] == '+' ? 2 : 1), end, exponent);
    char digits[20];
    std::size_t count = 0;
    for (const char* p = text; p < mark; ++p) {
        if (*p != '.') digits[count++] = *p;
    }
    if (exponent < kSmallestPlain || exponent >= static_cast<int>(kWidth)) return false;
    const std::size_t integer = exponent >= 0 ? static_cast<std::size_t>(exponent) + 1 : 1;
    const std::size_t decimals = exponent >= 0 ? (count > integer ? count - integer : 0)
                                               : count + static_cast<std::size_t>(-exponent) - 1;
    if (integer + (decimals > 0 ? decimals + 1 : 0) > kWidth) return false;
    if (exponent < 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-exponent) - 1, '0');
        out.append(digits, count);
        return true;
    }
    out.append(digits, std::min(count, integer));
    if (count < integer) out.append(integer - count, '0');
    if (decimals > 0) {
        out += '.';
        out.append(digits + integer, decimals);
    }
    return true;
}

}  // namespace

void append_general(std::string& out, double value) {
    if (value < 0) {
        out += '-';
        value = -value;
    }
    if (value == 0) {
        out += '0';
        return;
    }
    if (append_short(out, value)) return;
    const Significant digits = significant_digits(value);
    if (digits.exponent >= kSmallestPlain && digits.exponent < static_cast<int>(kWidth)) {
        // Decimals that fit beside the integer digits and the point.
        const int integer = digits.exponent >= 0 ? digits.exponent + 1 : 1;
        const int decimals = std::max(0, static_cast<int>(kWidth) - integer - 1);
        const FixedDigits fixed(digits, static_cast<unsigned>(decimals));
        if (fixed.integer().size() <= kWidth) {
            const std::string_view integer_digits = fixed.integer();
            std::string_view fraction = fixed.fraction();
            while (!fraction.empty() && fraction.back() == '0') fraction.remove_suffix(1);
            if (integer_digits.empty()) {
                out += '0';
            } else {
                out += integer_digits;
            }
            if (!fraction.empty()) {
                out += '.';
                out += fraction;
            }
            return;
        }
    }
    append_scientific(out, digits);
}

}  // namespace tabrix::number_format
