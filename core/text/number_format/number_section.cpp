#include "core/text/number_format/number_section.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

#include "core/text/number_format/decimal.hpp"
#include "core/text/number_format/general.hpp"

namespace tabrix::number_format {
namespace {

// The digits each place of a section shows, found before its tokens are walked.
struct Placed {
    std::string_view integer, fraction, exponent, numerator, denominator;
    int exponent_value = 0;
    std::ptrdiff_t last_significant_decimal = -1;  // of `fraction`; -1 when all zeros
};

// A digit counted from the right: the leftmost placeholder also takes the
// digits that have no placeholder of their own; a missing digit is '0', a
// space or nothing as the placeholder says. Grouping puts a comma after each
// digit shown with a multiple of three digits to its right.
char* put_right_aligned(char* out, const Token& token, std::string_view digits, std::uint16_t placeholders,
                        bool grouping) {
    const std::size_t n = digits.size();
    const std::size_t r = token.index;
    if (r + 1 == placeholders && n > placeholders) {
        for (std::size_t j = 0; j + placeholders < n; ++j) {
            *out++ = digits[j];
            if (grouping && (n - 1 - j) % 3 == 0) *out++ = ',';
        }
    }
    if (r < n) {
        *out++ = digits[n - 1 - r];
    } else if (token.placeholder == '0') {
        *out++ = '0';
    } else {
        if (token.placeholder == '?') *out++ = ' ';
        return out;
    }
    if (grouping && r > 0 && r % 3 == 0) *out++ = ',';
    return out;
}

// A digit counted from the left: past the last significant one, '0' shows a
// zero, '?' a space and '#' nothing.
char* put_left_aligned(char* out, const Token& token, std::string_view digits, std::ptrdiff_t last) {
    const std::size_t i = token.index;
    if (i < digits.size() && (static_cast<std::ptrdiff_t>(i) <= last || token.placeholder == '0')) {
        *out++ = digits[i];
    } else if (token.placeholder == '0') {
        *out++ = '0';
    } else if (token.placeholder == '?') {
        *out++ = ' ';
    }
    return out;
}

// Texts here are short and often empty: no call for those.
char* put_text(char* out, std::string_view text) {
    if (text.empty()) return out;
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

// Appends what `write(char*)` writes, at most `bound` characters, straight
// into the string's own buffer.
template <class Write>
void append_bounded(std::string& out, std::size_t bound, Write write) {
    const std::size_t size = out.size();
    out.resize(size + bound);
    char* const begin = out.data() + size;
    out.resize(size + static_cast<std::size_t>(write(begin) - begin));
}

// The most characters the digits of `placed` take through `section`: every
// digit with a comma, every placeholder, and the literals.
std::size_t bound_of(const Section& section, const Placed& placed) {
    return section.literal_bytes + 2 * (placed.integer.size() + section.tokens.size()) + placed.fraction.size() +
           placed.exponent.size() + placed.numerator.size() + placed.denominator.size() + 2;
}

char* put_digit(char* out, const Section& section, const Token& token, const Placed& placed) {
    switch (token.place) {
        case DigitPlace::integer:
            return put_right_aligned(out, token, placed.integer, section.integer_digits, section.grouping);
        case DigitPlace::fraction: return put_left_aligned(out, token, placed.fraction, placed.last_significant_decimal);
        case DigitPlace::exponent: return put_right_aligned(out, token, placed.exponent, section.exponent_digits, false);
        case DigitPlace::numerator:
            return put_right_aligned(out, token, placed.numerator, section.numerator_digits, false);
        case DigitPlace::denominator:
            return put_left_aligned(out, token, placed.denominator,
                                    static_cast<std::ptrdiff_t>(placed.denominator.size()) - 1);
    }
    return out;
}

void walk(std::string& out, const Section& section, const Placed& placed) {
    append_bounded(out, bound_of(section, placed), [&](char* p) {
        for (const Token& token : section.tokens) {
            switch (token.part) {
                case Part::literal: p = put_text(p, token.text); break;
                case Part::decimal_point:
                    if (section.integer_digits == 0) {
                        p = put_text(p, placed.integer);  // no placeholder before the point: the digits still show
                    }
                    *p++ = '.';
                    break;
                case Part::exponent:
                    *p++ = 'E';
                    if (placed.exponent_value < 0) {
                        *p++ = '-';
                    } else if (section.exponent_plus) {
                        *p++ = '+';
                    }
                    break;
                case Part::slash: *p++ = '/'; break;
                case Part::digit: p = put_digit(p, section, token, placed); break;
                default: break;
            }
        }
        return p;
    });
}

std::ptrdiff_t last_significant(std::string_view digits) {
    const std::size_t last = digits.find_last_not_of('0');
    return last == std::string_view::npos ? -1 : static_cast<std::ptrdiff_t>(last);
}

// A plain section (see Section::plain) in one go: its length is known
// before a character is written.
void append_plain(std::string& out, const Section& section, const FixedDigits& digits) {
    const std::string_view integer = digits.integer(), fraction = digits.fraction();
    const bool prefixed = section.tokens.front().part == Part::literal;
    const std::string_view prefix = prefixed ? std::string_view(section.tokens.front().text) : std::string_view();
    const std::string_view suffix = section.tokens.size() > 1 && section.tokens.back().part == Part::literal
                                        ? std::string_view(section.tokens.back().text)
                                        : std::string_view();
    const std::size_t zeros = integer.size() < section.integer_zeros ? section.integer_zeros - integer.size() : 0;
    const std::size_t shown = zeros + integer.size();
    const std::size_t commas = section.grouping && shown > 0 ? (shown - 1) / 3 : 0;
    const bool point = section.tokens.size() > (prefixed ? 1u : 0u) + section.integer_digits + (suffix.empty() ? 0u : 1u);
    const std::size_t size = out.size();
    out.resize(size + prefix.size() + shown + commas + point + fraction.size() + suffix.size());
    char* p = put_text(out.data() + size, prefix);
    // Digits in groups of three from the right; the first group may be shorter.
    std::size_t group = commas > 0 ? (shown - 1) % 3 + 1 : shown;
    for (std::size_t i = 0; i < shown; ++i) {
        *p++ = i < zeros ? '0' : integer[i - zeros];
        if (--group == 0 && i + 1 < shown) {
            *p++ = ',';
            group = 3;
        }
    }
    if (point) {
        *p++ = '.';
        for (const char digit : fraction) *p++ = digit;
    }
    put_text(p, suffix);
}

void append_fixed(std::string& out, const Section& section, double value) {
    const FixedDigits digits(value, section.fraction_digits);
    if (section.plain) {
        append_plain(out, section, digits);
        return;
    }
    Placed placed;
    placed.integer = digits.integer();
    placed.fraction = digits.fraction();
    placed.last_significant_decimal = last_significant(placed.fraction);
    walk(out, section, placed);
}

// The exponent that leaves the mantissa its integer digits: one per integer
// placeholder, or a multiple of their count for ##0.0E+0.
int mantissa_exponent(const Section& section, int exponent) {
    const int k = section.integer_digits;
    if (section.engineering) return (exponent >= 0 ? exponent / k : -((-exponent + k - 1) / k)) * k;
    return exponent - k + 1;
}

void append_scientific(std::string& out, const Section& section, double value) {
    int exponent = 0;
    Significant significant{};
    if (value > 0) {
        significant = significant_digits(value);
        int shift = mantissa_exponent(section, significant.exponent);
        round_significant(significant, std::max(1, significant.exponent - shift + 1 + section.fraction_digits));
        exponent = mantissa_exponent(section, significant.exponent);  // again, if the carry added a digit
        significant.exponent -= exponent;
    }
    const FixedDigits digits = value > 0 ? FixedDigits(significant, section.fraction_digits)
                                         : FixedDigits(0.0, section.fraction_digits);
    const std::string exponent_digits = exponent == 0 ? std::string() : std::to_string(std::abs(exponent));
    Placed placed;
    placed.integer = digits.integer();
    placed.fraction = digits.fraction();
    placed.last_significant_decimal = last_significant(placed.fraction);
    placed.exponent = exponent_digits;
    placed.exponent_value = exponent;
    walk(out, section, placed);
}

struct Ratio {
    unsigned long long numerator, denominator;
};

// The fraction nearest `x` (0 <= x < 1) with a denominator up to `limit`:
// the last convergent of its continued fraction within the limit, or the
// semiconvergent after it when that is nearer.
Ratio nearest_fraction(double x, unsigned long long limit) {
    unsigned long long p0 = 0, q0 = 1, p1 = 1, q1 = 0;
    double rest = x;
    for (int step = 0; step < 64; ++step) {
        const double whole = std::floor(rest);
        const auto a = static_cast<unsigned long long>(whole);
        const unsigned long long q2 = a * q1 + q0;
        if (q2 > limit) {
            const unsigned long long t = (limit - q0) / q1;
            const Ratio semi{p0 + t * p1, q0 + t * q1};
            const double semi_error = std::fabs(x - static_cast<double>(semi.numerator) / semi.denominator);
            const double error = std::fabs(x - static_cast<double>(p1) / q1);
            return semi_error < error ? semi : Ratio{p1, q1};
        }
        const unsigned long long p2 = a * p1 + p0;
        p0 = p1, q0 = q1, p1 = p2, q1 = q2;
        if (rest == whole || std::fabs(x - static_cast<double>(p1) / q1) < 1e-15) break;
        rest = 1 / (rest - whole);
    }
    return {p1, q1};
}

std::size_t characters(std::string_view text) {
    std::size_t count = 0;
    for (const char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
}

// A fraction with nothing left after the whole number: the whole number
// shows ("0" for none) and the fraction's placeholders stay blank, as wide
// as they would be; a fixed denominator is left out.
void append_whole_only(std::string& out, const Section& section, std::string_view integer) {
    const std::string_view shown = integer.empty() ? std::string_view("0") : integer;
    std::size_t slash = 0, fraction_end = 0;
    for (std::size_t i = 0; i < section.tokens.size(); ++i) {
        const Token& token = section.tokens[i];
        if (token.part == Part::slash) slash = i, fraction_end = i + 1;
        if (token.part == Part::digit && token.place == DigitPlace::denominator) fraction_end = i + 1;
    }
    const std::size_t fixed_denominator = section.fixed_denominator > 0 ? slash + 1 : section.tokens.size();
    std::size_t fraction_begin = slash;
    while (fraction_begin > 0 && (section.tokens[fraction_begin - 1].part != Part::digit ||
                                  section.tokens[fraction_begin - 1].place != DigitPlace::integer)) {
        --fraction_begin;
    }
    Placed placed;
    placed.integer = shown;
    append_bounded(out, bound_of(section, placed), [&](char* p) {
        for (std::size_t i = 0; i < section.tokens.size(); ++i) {
            const Token& token = section.tokens[i];
            if (i == fixed_denominator) continue;
            if (i >= fraction_begin && i < fraction_end) {
                const std::size_t width = token.part == Part::literal ? characters(token.text) : 1;
                p = std::fill_n(p, width, ' ');
            } else if (token.part == Part::digit) {
                p = put_right_aligned(p, token, shown, section.integer_digits, section.grouping);
            } else if (token.part == Part::literal) {
                p = put_text(p, token.text);
            }
        }
        return p;
    });
}

void append_fraction(std::string& out, const Section& section, double value) {
    double whole = std::floor(value);
    const double part = value - whole;
    Ratio ratio{};
    if (section.fixed_denominator > 0) {
        ratio = {static_cast<unsigned long long>(std::floor(part * section.fixed_denominator + 0.5)),
                 section.fixed_denominator};
    } else {
        unsigned long long limit = 1;
        for (std::uint16_t i = 0; i < section.denominator_digits; ++i) limit *= 10;
        ratio = nearest_fraction(part, limit - 1);
    }
    if (ratio.numerator == ratio.denominator) {
        whole += 1;
        ratio.numerator = 0;
    }
    if (section.integer_digits == 0) {
        ratio.numerator += static_cast<unsigned long long>(whole) * ratio.denominator;
        whole = 0;
    }
    const std::string integer_digits(FixedDigits(whole, 0).integer());
    const std::string numerator = std::to_string(ratio.numerator);
    const std::string denominator = section.fixed_denominator > 0 ? std::string() : std::to_string(ratio.denominator);
    if (ratio.numerator == 0 && section.integer_digits > 0) {
        append_whole_only(out, section, integer_digits);
        return;
    }
    Placed placed;
    placed.integer = integer_digits;
    placed.numerator = numerator;
    placed.denominator = denominator;
    walk(out, section, placed);
}

void append_general_section(std::string& out, const Section& section, double value) {
    for (const Token& token : section.tokens) {
        if (token.part == Part::general) {
            append_general(out, value);
        } else if (token.part == Part::literal) {
            out += token.text;
        }
    }
}

}  // namespace

void append_number(std::string& out, const Section& section, double value) {
    if (section.kind == SectionKind::general) {
        append_general_section(out, section, value);
        return;
    }
    for (std::uint8_t i = 0; i < section.percents; ++i) value *= 100;
    for (std::uint8_t i = 0; i < section.thousands_scale; ++i) value /= 1000;
    switch (section.kind) {
        case SectionKind::scientific: append_scientific(out, section, value); break;
        case SectionKind::fraction: append_fraction(out, section, value); break;
        default: append_fixed(out, section, value); break;
    }
}

}  // namespace tabrix::number_format
