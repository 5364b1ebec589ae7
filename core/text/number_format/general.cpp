#include "core/text/number_format/general.hpp"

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
