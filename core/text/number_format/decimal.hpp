#pragma once

#include <cstddef>
#include <string_view>

namespace tabrix::number_format {

// Excel keeps 15 significant digits of a number: values are rounded there
// first, then half away from zero to what the format shows, so that 2.675
// shows as 2.68 with two decimals.
inline constexpr int kSignificantDigits = 15;

// The 15 significant digits of a finite value above zero: d.dddd x 10^exponent.
struct Significant {
    char digits[kSignificantDigits];
    int exponent;
};
Significant significant_digits(double value);

// A value at or above zero rounded to a number of decimals: the digits of
// its integer part without leading zeros (none when it is below 1), then
// exactly `decimals` digits.
class FixedDigits {
public:
    static constexpr std::size_t kMaxDecimals = 30;
    FixedDigits(double value, unsigned decimals);
    // The same from significant digits, rounded at `decimals`.
    FixedDigits(const Significant& significant, unsigned decimals);

    std::string_view integer() const { return {chars_ + begin_, integer_size_}; }
    std::string_view fraction() const { return {chars_ + begin_ + integer_size_, decimals_}; }

private:
    void from_integer(unsigned long long scaled, unsigned decimals);
    // `digits` are the value x 10^decimals: split off the decimals, with zeros before short ones.
    void split(const char* digits, std::size_t size, unsigned decimals);

    // 309 integer digits of the largest double, a carry and the decimals.
    char chars_[310 + kMaxDecimals + 2];
    std::size_t begin_ = 0;
    std::size_t integer_size_ = 0;
    std::size_t decimals_ = 0;
};

// Rounds significant digits half away from zero to `keep` digits (1 to 15);
// the exponent grows when the carry runs through them all.
void round_significant(Significant& significant, int keep);

}  // namespace tabrix::number_format
