#include "core/text/numbers.hpp"

#include <charconv>
#include <cmath>
#include <iterator>
#include <limits>
#include <system_error>

#include "core/text/short_copy.hpp"

namespace tabrix {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool equals_ignoring_case(std::string_view text, std::string_view lower_word) {
    if (text.size() != lower_word.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != lower_word[i]) return false;
    }
    return true;
}

// Checks the unsigned number grammar and reports whether the magnitude is at least one, which is what
// from_chars leaves us to decide when it refuses an out-of-range value. Exponents are clamped: any text
// too long to matter is out of range either way.
std::optional<bool> check_decimal(std::string_view body) {
    constexpr std::int64_t clamp = 1'000'000'000;
    std::size_t i = 0;
    std::int64_t point = 0;  // value = 0.(significant digits) * 10^point
    bool seen_nonzero = false;
    bool seen_digit = false;
    for (; i < body.size() && is_digit(body[i]); ++i) {
        seen_digit = true;
        seen_nonzero = seen_nonzero || body[i] != '0';
        if (seen_nonzero && point < clamp) ++point;
    }
    if (i < body.size() && body[i] == '.') {
        for (++i; i < body.size() && is_digit(body[i]); ++i) {
            seen_digit = true;
            if (seen_nonzero) continue;
            if (body[i] != '0') seen_nonzero = true;
            else if (point > -clamp) --point;
        }
    }
    if (!seen_digit) return std::nullopt;
    if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
        ++i;
        bool negative_exponent = false;
        if (i < body.size() && (body[i] == '+' || body[i] == '-')) negative_exponent = body[i++] == '-';
        if (i == body.size()) return std::nullopt;
        std::int64_t exponent = 0;
        for (; i < body.size() && is_digit(body[i]); ++i) {
            if (exponent < clamp) exponent = exponent * 10 + (body[i] - '0');
        }
        point += negative_exponent ? -exponent : exponent;
    }
    if (i != body.size()) return std::nullopt;
    return seen_nonzero && point > 0;
}

// Shortest round-trip digits of a finite magnitude, as magnitude = 0.digits * 10^point.
struct ShortestDigits {
    char digits[std::numeric_limits<double>::max_digits10];
    int count = 0;
    int point = 0;
};

ShortestDigits general_shortest_digits(double magnitude) {
    // Shortest scientific form looks like d[.ddd]e(+|-)xx; fixed form would print the exact binary value.
    char buffer[32];
    const char* const end = std::to_chars(buffer, buffer + sizeof buffer, magnitude,
                                          std::chars_format::scientific).ptr;
    ShortestDigits result;
    const char* p = buffer;
    for (; *p != 'e'; ++p) {
        if (*p != '.') result.digits[result.count++] = *p;
    }
    const bool negative_exponent = p[1] == '-';
    int exponent = 0;
    std::from_chars(p + 2, end, exponent);
    result.point = (negative_exponent ? -exponent : exponent) + 1;
    return result;
}

// Most floats in reports have a few decimals: their digits are those of one
// integer, found by scaling, with no general shortest-digits search. Below
// 2^50 a scaled value's round-trip interval is under a quarter wide, so at
// most one integer lies in it and rounding the scaled value finds it; the
// division is the exact round-trip check, rounded as a parse rounds. The
// first power that passes gives the fewest digits, as the search would.
std::optional<ShortestDigits> few_decimal_digits(double magnitude) {
    constexpr double kPowers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                  1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    constexpr double kLimit = 0x1p50;
    for (int k = 0; k < static_cast<int>(std::size(kPowers)); ++k) {
        const double scaled = magnitude * kPowers[k];
        if (scaled >= kLimit) break;
        // Adding a half is exact below the limit; the cast then rounds.
        const auto nearest = static_cast<std::uint64_t>(scaled + 0.5);
        const auto whole = static_cast<double>(nearest);
        // Cheap filter first: a passing integer is within two units in the last place.
        if (std::fabs(scaled - whole) > scaled * 0x1p-51 || whole / kPowers[k] != magnitude) continue;
        ShortestDigits result{};
        const char* const end = std::to_chars(std::begin(result.digits), std::end(result.digits), nearest).ptr;
        const int length = static_cast<int>(end - result.digits);
        result.count = length;
        while (result.count > 1 && result.digits[result.count - 1] == '0') --result.count;
        result.point = length - k;
        return result;
    }
    return std::nullopt;
}

ShortestDigits shortest_digits(double magnitude) {
    if (const std::optional<ShortestDigits> digits = few_decimal_digits(magnitude)) return *digits;
    return general_shortest_digits(magnitude);
}

char* put_zeros(char* out, int count) {
    for (int i = 0; i < count; ++i) *out++ = '0';
    return out;
}

char* put_digits(char* out, const char* digits, int count) {
    copy_short(out, digits, static_cast<std::size_t>(count));
    return out + count;
}

}  // namespace

std::optional<std::int32_t> parse_int32(std::string_view text) {
    std::size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) ++i;
    if (i == text.size()) return std::nullopt;
    constexpr std::int64_t limit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
    std::int64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        if (!is_digit(text[i])) return std::nullopt;
        magnitude = magnitude * 10 + (text[i] - '0');
        if (magnitude > limit) return std::nullopt;
    }
    if (negative) return static_cast<std::int32_t>(-magnitude);
    if (magnitude == limit) return std::nullopt;
    return static_cast<std::int32_t>(magnitude);
}

std::optional<double> parse_float(std::string_view text) {
    const bool negative = !text.empty() && text[0] == '-';
    // from_chars takes no '+', so parse the magnitude and apply the sign afterwards; rounding is symmetric.
    const std::string_view body = (!text.empty() && (text[0] == '+' || text[0] == '-')) ? text.substr(1) : text;
    const double sign = negative ? -1.0 : 1.0;
    if (equals_ignoring_case(body, "inf") || equals_ignoring_case(body, "infinity")) {
        return sign * std::numeric_limits<double>::infinity();
    }
    if (equals_ignoring_case(body, "nan")) return std::copysign(std::numeric_limits<double>::quiet_NaN(), sign);

    const std::optional<bool> at_least_one = check_decimal(body);
    if (!at_least_one.has_value()) return std::nullopt;
    double magnitude = 0.0;
    const auto result = std::from_chars(body.data(), body.data() + body.size(), magnitude);
    if (result.ec == std::errc::result_out_of_range) {
        magnitude = *at_least_one ? std::numeric_limits<double>::infinity() : 0.0;
    }
    return sign * magnitude;
}

void append_float_text(std::string& out, double value) {
    char buffer[kFloatTextMaxSize];
    out.append(buffer, write_float_text(buffer, value));
}

char* write_float_text(char* out, double value) {
    auto put = [&](std::string_view text) { return put_digits(out, text.data(), static_cast<int>(text.size())); };
    if (std::isnan(value)) return put("NaN");
    if (std::isinf(value)) return put(value < 0 ? "-inf" : "inf");
    char* p = out;
    if (std::signbit(value)) *p++ = '-';
    const ShortestDigits d = shortest_digits(std::fabs(value));
    if (d.point <= 0) {
        *p++ = '0';
        *p++ = '.';
        p = put_zeros(p, -d.point);
        p = put_digits(p, d.digits, d.count);
    } else if (d.point >= d.count) {
        p = put_digits(p, d.digits, d.count);
        p = put_zeros(p, d.point - d.count);
    } else {
        p = put_digits(p, d.digits, d.point);
        *p++ = '.';
        p = put_digits(p, d.digits + d.point, d.count - d.point);
    }
    return p;
}

char* write_float_json(char* out, double value) {
    auto put = [&](std::string_view text) { return put_digits(out, text.data(), static_cast<int>(text.size())); };
    if (!std::isfinite(value)) return put("null");
    if (value == 0.0) return put(std::signbit(value) ? "-0.0" : "0.0");
    constexpr int max_positional_point = 16;
    constexpr int min_positional_point = -4;
    char* p = out;
    if (value < 0) *p++ = '-';
    const ShortestDigits d = shortest_digits(std::fabs(value));
    if (d.point >= d.count && d.point <= max_positional_point) {
        p = put_digits(p, d.digits, d.count);
        p = put_zeros(p, d.point - d.count);
        *p++ = '.';
        *p++ = '0';
    } else if (d.point >= 1 && d.point <= max_positional_point) {
        p = put_digits(p, d.digits, d.point);
        *p++ = '.';
        p = put_digits(p, d.digits + d.point, d.count - d.point);
    } else if (d.point <= 0 && d.point >= min_positional_point) {
        *p++ = '0';
        *p++ = '.';
        p = put_zeros(p, -d.point);
        p = put_digits(p, d.digits, d.count);
    } else {
        *p++ = d.digits[0];
        if (d.count > 1) {
            *p++ = '.';
            p = put_digits(p, d.digits + 1, d.count - 1);
        }
        *p++ = 'e';
        p = std::to_chars(p, out + kFloatJsonMaxSize, d.point - 1).ptr;
    }
    return p;
}

}  // namespace tabrix
