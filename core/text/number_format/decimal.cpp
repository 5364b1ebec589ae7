#include "core/text/number_format/decimal.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

namespace tabrix::number_format {
namespace {

constexpr double kPowers[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
// Below this a scaled value keeps its fraction to well under 1e-3.
constexpr double kFastLimit = 1e15;

// Whether rounding `scaled` straight to an integer could differ from
// rounding its 15 significant digits: only near a tie, within what the 15th
// digit can move (a relative 5e-15) and the scaling's own error.
bool near_tie(double scaled, double below) {
    return std::fabs(scaled - below - 0.5) <= scaled * 1e-14 + 1e-9;
}

}  // namespace

Significant significant_digits(double value) {
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific,
                                      kSignificantDigits - 1);
    // "d.dddddddddddddde+XX"
    Significant out;
    out.digits[0] = text[0];
    std::memcpy(out.digits + 1, text + 2, kSignificantDigits - 1);
    const char* exponent = text + 2 + kSignificantDigits - 1 + 1;
    if (*exponent == '+') ++exponent;
    std::from_chars(exponent, result.ptr, out.exponent);
    return out;
}

void round_significant(Significant& significant, int keep) {
    if (keep >= kSignificantDigits) return;
    const bool up = significant.digits[keep] >= '5';
    std::memset(significant.digits + keep, '0', kSignificantDigits - keep);
    if (!up) return;
    for (int i = keep - 1; i >= 0; --i) {
        if (significant.digits[i] != '9') {
            ++significant.digits[i];
            return;
        }
        significant.digits[i] = '0';
    }
    significant.digits[0] = '1';  // 9.99 became 10.0: one digit more, the rest zeros
    ++significant.exponent;
}

FixedDigits::FixedDigits(double value, unsigned decimals) {
    if (decimals <= 15 && value < kFastLimit / kPowers[decimals]) {
        const double scaled = value * kPowers[decimals];
        const double below = std::floor(scaled);
        if (!near_tie(scaled, below)) {
            const auto whole = static_cast<unsigned long long>(below) + (scaled - below > 0.5 ? 1 : 0);
            from_integer(whole, decimals);
            return;
        }
    }
    if (value == 0) {
        from_integer(0, decimals);
        return;
    }
    *this = FixedDigits(significant_digits(value), decimals);
}

FixedDigits::FixedDigits(const Significant& significant, unsigned decimals) {
    // The digits of value x 10^decimals rounded to an integer: `kept` of them.
    const int kept = significant.exponent + 1 + static_cast<int>(decimals);
    char scaled[sizeof chars_];
    std::size_t size = 0;
    if (kept <= 0) {
        if (kept == 0 && significant.digits[0] >= '5') scaled[size++] = '1';
    } else {
        Significant rounded = significant;
        round_significant(rounded, kept);
        const int grown = rounded.exponent - significant.exponent;  // the carry added a digit
        const int total = kept + grown;
        for (int i = 0; i < total; ++i) scaled[size++] = i < kSignificantDigits ? rounded.digits[i] : '0';
    }
    split(scaled, size, decimals);
}

void FixedDigits::from_integer(unsigned long long scaled, unsigned decimals) {
    // Two digits at a time, from the right, ending where the decimals of a
    // value on the fast path (below 10^16 scaled) end.
    static constexpr auto kPairs = [] {
        std::array<char, 200> pairs{};
        for (int i = 0; i < 100; ++i) pairs[2 * i] = static_cast<char>('0' + i / 10), pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
        return pairs;
    }();
    char* const end = chars_ + 32;
    char* p = end;
    for (unsigned i = 0; i < decimals; ++i) {
        *--p = static_cast<char>('0' + scaled % 10);
        scaled /= 10;
    }
    char* const fraction = p;
    while (scaled >= 100) {
        p -= 2;
        std::memcpy(p, kPairs.data() + 2 * (scaled % 100), 2);
        scaled /= 100;
    }
    if (scaled >= 10) {
        p -= 2;
        std::memcpy(p, kPairs.data() + 2 * scaled, 2);
    } else if (scaled > 0) {
        *--p = static_cast<char>('0' + scaled);
    }
    begin_ = static_cast<std::size_t>(p - chars_);
    integer_size_ = static_cast<std::size_t>(fraction - p);
    decimals_ = decimals;
}

void FixedDigits::split(const char* digits, std::size_t size, unsigned decimals) {
    begin_ = 0;
    decimals_ = decimals;
    if (size > decimals) {
        integer_size_ = size - decimals;
        std::memcpy(chars_, digits, size);
        return;
    }
    integer_size_ = 0;
    const std::size_t zeros = decimals - size;
    std::memset(chars_, '0', zeros);
    std::memcpy(chars_ + zeros, digits, size);
}

}  // namespace tabrix::number_format
