/*
 * Checks whether a text is exactly one JSON value and, if not, reports the byte offset and reason
 * of the first fault; it also turns such an offset into a line and column. Scanner moves one
 * cursor, pos_, forward through the text. It keeps the open arrays and objects as a vector of
 * their opening characters instead of recursing, so nesting depth is limited by max_depth and not
 * by the call stack. run() switches between wanting a value and wanting a separator or closer.
 * Every helper that fails records its reason in error_ through fail(), and run() returns that.
 */
#include "core/files/json/json_syntax.hpp"

#include <charconv>
#include <cstdint>
#include <system_error>
#include <vector>

namespace tabrix::json {
namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Shared by every path that runs out of text early, so a truncated document always gets the same
// reason.
constexpr std::string_view kEnded = "the text ends before the document does";

// The length of the UTF-8 sequence at `at` (the shortest form of a scalar
// value), or 0 when there is none.
std::size_t utf8_length(std::string_view text, std::size_t at) {
    // byte() does no bounds check: byte(0) is only read where the caller already knows `at` is
    // inside the text, and later bytes only after the length test on the return line below.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    // Only the second byte gets a narrowed range; leads 0xC0, 0xC1 and 0xF5 and above fall to the
    // final else, since they begin only overlong or out-of-range forms.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // no overlong forms
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;  // nothing past U+10FFFF
    } else {
        return 0;
    }
    // With lead 0xE0, E0 A0 80 passes, but E0 9F BF fails here because 0x9F is below low.
    if (text.size() - at < length || byte(1) < low || byte(1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
    }
    return length;
}

// A scan of the text, one token after another, with the open containers on
// a stack of its own.
class Scanner {
public:
    Scanner(std::string_view text, std::size_t max_depth) : text_(text), max_depth_(max_depth) {}

    std::optional<SyntaxError> run() {
        bool want_value = true;  // else: just after a value
        while (true) {
            skip_space();
            if (want_value) {
                const Step step = value();
                if (step == Step::failed) return error_;
                // An opened container wants a value next: for an object, value() has already read
                // the first key and colon.
                want_value = step == Step::opened;
                continue;
            }
            // With nothing open, the top-level value is complete; skip_space() has already run, so
            // only trailing whitespace is allowed.
            if (open_.empty()) {
                if (!at_end()) return SyntaxError{pos_, "unexpected text after the document"};
                return std::nullopt;
            }
            const bool in_object = open_.back() == '{';
            if (peek() == ',') {
                ++pos_;
                skip_space();
                // After a comma inside an object, a key and its colon must come before the next
                // value.
                if (in_object && !key()) return error_;
                want_value = true;
            } else if (peek() == (in_object ? '}' : ']')) {
                ++pos_;
                open_.pop_back();
            } else if (at_end()) {
                return SyntaxError{pos_, kEnded};
            } else {
                return SyntaxError{pos_, in_object ? "expected ',' or '}'" : "expected ',' or ']'"};
            }
        }
    }

private:
    bool at_end() const { return pos_ >= text_.size(); }
    char peek() const { return at_end() ? '\0' : text_[pos_]; }
    void skip_space() {
        while (!at_end() && is_space(text_[pos_])) ++pos_;
    }
    // Returns false so a caller can write `return fail(...)`; the offset is wherever pos_ stands
    // at that moment.
    bool fail(std::string_view reason) {
        error_ = SyntaxError{pos_, reason};
        return false;
    }

    // A key, then its colon; its value comes next.
    bool key() {
        if (peek() != '"') return fail(at_end() ? kEnded : "expected a key in double quotes");
        if (!string()) return false;
        skip_space();
        if (peek() != ':') return fail(at_end() ? kEnded : "expected ':'");
        ++pos_;
        return true;
    }

    enum class Step { done, opened, failed };

    // A whole value, or the opening of an array or object that is not closed
    // at once (after its first key, for an object).
    Step value() {
        if (at_end()) return failed(kEnded);
        const char c = text_[pos_];
        if (c == '{' || c == '[') {
            // Checked before anything is pushed, so empty containers count too: with max_depth 1,
            // [1] passes but [[]] fails at the inner bracket, and with 0 even [] fails.
            if (open_.size() == max_depth_) return failed("nested too deep");
            ++pos_;
            skip_space();
            // An empty container is consumed whole and never pushed, so run() goes straight on to
            // the separator.
            if (peek() == (c == '{' ? '}' : ']')) {
                ++pos_;
                return Step::done;
            }
            open_.push_back(c);
            if (c == '{' && !key()) return Step::failed;
            return Step::opened;
        }
        if (c == '"') return string() ? Step::done : Step::failed;
        if (c == '-' || is_digit(c)) return number() ? Step::done : Step::failed;
        // Literals match by prefix only: in "nullx", null is taken and the x is then rejected by
        // run().
        for (std::string_view word : {"true", "false", "null"}) {
            if (text_.substr(pos_).starts_with(word)) {
                pos_ += word.size();
                return Step::done;
            }
        }
        return failed("expected a value");
    }
    Step failed(std::string_view reason) {
        fail(reason);
        return Step::failed;
    }

    bool string() {
        // start is kept so an unclosed string is reported at its opening quote, not at the end of
        // the text.
        const std::size_t start = pos_++;
        while (!at_end()) {
            const unsigned char c = static_cast<unsigned char>(text_[pos_]);
            if (c == '"') {
                ++pos_;
                return true;
            }
            // Raw characters below 0x20 must be escaped inside strings.
            if (c < 0x20) return fail("a control character inside a string");
            if (c == '\\') {
                if (!escape()) return false;
                continue;
            }
            const std::size_t length = utf8_length(text_, pos_);
            if (length == 0) return fail("invalid UTF-8");
            pos_ += length;
        }
        pos_ = start;
        return fail("a string that is never closed");
    }

    bool escape() {
        const char c = pos_ + 1 < text_.size() ? text_[pos_ + 1] : '\0';
        if (c != '\0' && std::string_view("\"\\/bfnrt").find(c) != std::string_view::npos) {
            pos_ += 2;
            return true;
        }
        const std::optional<unsigned> unit = escaped_unit(pos_);
        if (!unit) return fail("an invalid escape");
        // Surrogates come in pairs: a high one, then a low one.
        if (*unit >= 0xDC00 && *unit <= 0xDFFF) return fail("an escaped surrogate without its pair");
        if (*unit >= 0xD800 && *unit <= 0xDBFF) {
            const std::optional<unsigned> low = escaped_unit(pos_ + 6);
            if (!low || *low < 0xDC00 || *low > 0xDFFF) return fail("an escaped surrogate without its pair");
            pos_ += 6;
        }
        pos_ += 6;
        return true;
    }

    // The code unit of a \uXXXX escape at `at`, if there is one.
    std::optional<unsigned> escaped_unit(std::size_t at) const {
        if (text_.size() < at + 6 || text_[at] != '\\' || text_[at + 1] != 'u') return std::nullopt;
        unsigned unit = 0;
        // from_chars into an unsigned value takes no sign or 0x prefix, and the end check below
        // demands all four characters be hex digits.
        const auto [end, error] = std::from_chars(text_.data() + at + 2, text_.data() + at + 6, unit, 16);
        if (error != std::errc() || end != text_.data() + at + 6) return std::nullopt;
        return unit;
    }

    bool number() {
        const std::size_t start = pos_;
        if (peek() == '-') ++pos_;
        // A leading zero takes only itself: in 012, the 12 is left over and run() rejects it as a
        // missing separator.
        if (peek() == '0') {
            ++pos_;
        } else if (is_digit(peek())) {
            while (is_digit(peek())) ++pos_;
        } else {
            pos_ = start;
            return fail("an invalid number");
        }
        bool integer = true;
        if (peek() == '.') {
            integer = false;
            ++pos_;
            if (!is_digit(peek())) return fail("an invalid number");
            while (is_digit(peek())) ++pos_;
        }
        bool negative_exponent = false;
        if (peek() == 'e' || peek() == 'E') {
            integer = false;
            ++pos_;
            negative_exponent = peek() == '-';
            if (peek() == '+' || peek() == '-') ++pos_;
            if (!is_digit(peek())) return fail("an invalid number");
            while (is_digit(peek())) ++pos_;
        }
        const char* first = text_.data() + start;
        const char* last = text_.data() + pos_;
        bool in_range = true;
        if (integer) {
            std::int64_t signed_value = 0;
            std::uint64_t unsigned_value = 0;
            // Trying int64 first and then uint64 accepts everything from -9223372036854775808 to
            // 18446744073709551615; 18446744073709551616 fails both.
            in_range = std::from_chars(first, last, signed_value).ec == std::errc() ||
                       std::from_chars(first, last, unsigned_value).ec == std::errc();
        } else {
            double value = 0;
            // Only magnitudes too large for a float are refused; tiny ones become zero.
            in_range = std::from_chars(first, last, value).ec == std::errc() || negative_exponent;
        }
        if (in_range) return true;
        // The cursor goes back so the error points at the start of the number.
        pos_ = start;
        return fail("a number out of range");
    }

    std::string_view text_;
    std::size_t max_depth_;
    std::size_t pos_ = 0;
    // Holds '{' or '[' for each container opened but not yet closed; its back() decides which
    // closer and whether a key is expected.
    std::vector<char> open_;
    std::optional<SyntaxError> error_;
};

}  // namespace

std::optional<SyntaxError> find_syntax_error(std::string_view text, std::size_t max_depth) {
    // Each call uses a fresh Scanner, so nothing carries over between texts.
    return Scanner(text, max_depth).run();
}

TextPosition position_of(std::string_view text, std::size_t offset) {
    TextPosition position{1, 1};
    for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
        if (text[i] == '\n') {
            position = {position.line + 1, 1};
        } else if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            ++position.column;
        }
    }
    return position;
}

}  // namespace tabrix::json
