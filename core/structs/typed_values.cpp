#include "core/structs/typed_values.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace tabrix {
namespace {

constexpr int kFloatDigits = std::numeric_limits<double>::digits;  // 53

unsigned __int128 magnitude(__int128 value) {
    return value < 0 ? -static_cast<unsigned __int128>(value) : static_cast<unsigned __int128>(value);
}

// Whether a float holds the whole number exactly: its bits, once the low
// zero bits are dropped, fit the float's significand.
bool fits_float(unsigned __int128 value) {
    if (value == 0) return true;
    while ((value & 1) == 0) value >>= 1;
    return value >> kFloatDigits == 0;
}

double to_double(__int128 value) { return static_cast<double>(value); }

// The positional text of unscaled / 10^scale, written from the last
// character back.
CellValue decimal_text(__int128 unscaled, int scale) {
    unsigned __int128 rest = magnitude(unscaled);
    std::string text;
    for (int zeros = scale; zeros < 0; ++zeros) text += '0';
    for (int place = 0; rest != 0 || place <= scale; ++place) {
        if (place == scale && scale > 0) text += '.';
        text += static_cast<char>('0' + static_cast<int>(rest % 10));
        rest /= 10;
    }
    if (unscaled < 0) text += '-';
    return CellValue::text(std::string(text.rbegin(), text.rend()));
}

}  // namespace

CellValue whole_number_value(std::int64_t value) {
    if (value >= std::numeric_limits<std::int32_t>::min() && value <= std::numeric_limits<std::int32_t>::max()) {
        return CellValue::integer(static_cast<std::int32_t>(value));
    }
    if (fits_float(magnitude(value))) return CellValue::number(static_cast<double>(value));
    char text[24];
    return CellValue::text({text, std::to_chars(text, text + sizeof text, value).ptr});
}

CellValue whole_number_value(std::uint64_t value) {
    if (value <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        return whole_number_value(static_cast<std::int64_t>(value));
    }
    if (fits_float(value)) return CellValue::number(static_cast<double>(value));
    char text[24];
    return CellValue::text({text, std::to_chars(text, text + sizeof text, value).ptr});
}

CellValue decimal_value(__int128 unscaled, int scale) {
    // unscaled / 10^scale is a float exactly when, in lowest terms, its
    // denominator is a power of two: when 5^scale divides what is left
    // once the trailing decimal zeros are gone.
    __int128 whole = unscaled;
    int left = scale;
    while (left > 0 && whole % 10 == 0) {
        whole /= 10;
        --left;
    }
    if (left < 0) {
        for (; left < 0; ++left) {
            if (magnitude(whole) > std::numeric_limits<unsigned __int128>::max() / 20) {
                return decimal_text(unscaled, scale);
            }
            whole *= 10;
        }
    }
    __int128 fives = 1;
    for (int i = 0; i < left; ++i) fives *= 5;  // scales stop at 38: 5^38 fits
    if (whole % fives != 0) return decimal_text(unscaled, scale);
    whole /= fives;
    if (!fits_float(magnitude(whole))) return decimal_text(unscaled, scale);
    return CellValue::number(std::ldexp(to_double(whole), -left));
}

}  // namespace tabrix
