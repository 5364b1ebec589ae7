#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "core/text/datetime.hpp"
#include "core/text/numbers.hpp"

namespace tabrix::json {

// How a JSON text is put down, apart from what it says (the document writer
// in structs/book.cpp). The same writer runs over a Measure, which counts the
// characters and finds the widest, and then over a Write, which puts them
// into memory of code units of one width: 1, 2 or 4 bytes, as in a Python
// str; or over a Utf8, which appends the text's UTF-8 bytes to a string. All
// take ascii() for text that never needs escaping (keys, punctuation, true,
// null), ascii_run<Most>(format) for such text that format(char* out) puts
// down, string() for a JSON string made of UTF-8 text, and integer(), real()
// and datetime() for values.

// The widest character a UTF-8 text can hold given its widest byte.
inline char32_t widest_character(unsigned char widest_byte) {
    if (widest_byte < 0x80) return 0x7F;
    if (widest_byte < 0xC4) return 0xFF;
    return widest_byte < 0xF0 ? 0xFFFF : 0x10FFFF;
}

inline constexpr std::size_t kIntegerMaxSize = 11;  // "-2147483648"

// The magnitude of an integer of up to 32 bits, without overflow at the
// lowest value.
template <class Integer>
std::uint32_t magnitude(Integer value) {
    return value < 0 ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
}

inline std::size_t digit_count(std::uint32_t value) {
    std::size_t count = 1;
    for (; value >= 10000; value /= 10000) count += 4;
    return count + (value >= 10) + (value >= 100) + (value >= 1000);
}

// How many characters an integer of up to 32 bits takes in decimal.
template <class Integer>
std::size_t decimal_size(Integer value) {
    return (value < 0 ? 1 : 0) + digit_count(magnitude(value));
}

// Writes an integer of up to 32 bits in decimal at `out` and returns its
// end. Cells write several apiece, so this is inline, two digits a step.
template <class Integer>
[[gnu::always_inline]] inline char* write_decimal(char* out, Integer value) {
    static constexpr char kPairs[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";
    if (value < 0) *out++ = '-';
    std::uint32_t rest = magnitude(value);
    char* const end = out + digit_count(rest);
    char* at = end;
    for (; rest >= 100; rest /= 100) {
        at -= 2;
        std::memcpy(at, kPairs + 2 * (rest % 100), 2);
    }
    if (rest >= 10) {
        std::memcpy(at - 2, kPairs + 2 * rest, 2);
    } else {
        at[-1] = static_cast<char>('0' + rest);
    }
    return end;
}

class Measure {
public:
    void ascii(std::string_view text) { length_ += text.size(); }
    void string(std::string_view text);
    template <class Integer>
    void integer(Integer value) {
        length_ += decimal_size(value);
    }
    void real(double value) {
        char scratch[kFloatJsonMaxSize];
        length_ += static_cast<std::size_t>(write_float_json(scratch, value) - scratch);
    }
    void datetime(const DateTime& value) { length_ += datetime_size(value) + 2; }
    template <std::size_t Most, class Format>
    void ascii_run(Format format) {
        char scratch[Most];
        length_ += static_cast<std::size_t>(format(scratch) - scratch);
    }

    std::size_t length() const { return length_; }
    char32_t widest() const { return widest_character(widest_byte_); }

private:
    std::size_t length_ = 0;
    unsigned char widest_byte_ = 0;
};

// The widest character a code unit of this size holds.
template <class Unit>
inline constexpr char32_t kWidestIn = sizeof(Unit) == 1 ? 0xFF : sizeof(Unit) == 2 ? 0xFFFF : 0x10FFFF;

// Writes into [begin, end) and never past it: text that does not fit, or a
// character wider than `widest` (at most what a Unit holds), makes the write
// fail, and nothing more is written after that.
template <class Unit>
class Write {
public:
    Write(Unit* begin, Unit* end, char32_t widest = kWidestIn<Unit>) : at_(begin), end_(end), widest_(widest) {}

    // Inline, as they are most of what a cell writes.
    [[gnu::always_inline]] void ascii(std::string_view text) { put_ascii(text.data(), text.size()); }
    void string(std::string_view text);
    template <class Integer>
    [[gnu::always_inline]] void integer(Integer value) {
        ascii_run<kIntegerMaxSize>([&](char* out) __attribute__((always_inline)) { return write_decimal(out, value); });
    }
    void real(double value) {
        ascii_run<kFloatJsonMaxSize>([&](char* out) { return write_float_json(out, value); });
    }
    void datetime(const DateTime& value) {
        ascii_run<kDateTimeMaxSize + 2>([&](char* out) {
            *out = '"';
            char* end = write_datetime(out + 1, value, 'T');
            *end = '"';
            return end + 1;
        });
    }

    // format(char* out) writes ASCII text of at most Most characters and
    // returns its end: in place when units are bytes and there is room, else
    // by way of scratch space.
    template <std::size_t Most, class Format>
    [[gnu::always_inline]] void ascii_run(Format format) {
        if constexpr (sizeof(Unit) == 1) {
            if (room() >= Most) {
                at_ = reinterpret_cast<Unit*>(format(reinterpret_cast<char*>(at_)));
                return;
            }
        }
        char scratch[Most];
        put_ascii(scratch, static_cast<std::size_t>(format(scratch) - scratch));
    }

    // Steps over `size` units that others write, and returns where they
    // begin; null, and a failure, when they do not fit.
    Unit* skip(std::size_t size) {
        if (room() < size) {
            fail();
            return nullptr;
        }
        return std::exchange(at_, at_ + size);
    }
    // Whether everything fit and the text filled the room exactly.
    bool filled() const { return !failed_ && at_ == end_; }
    bool failed() const { return failed_; }
    // Where the next unit goes.
    Unit* at() const { return at_; }

private:
    std::size_t room() const { return static_cast<std::size_t>(end_ - at_); }
    void fail() {
        failed_ = true;
        end_ = at_;
    }
    [[gnu::always_inline]] void put_ascii(const char* text, std::size_t size) {
        if (room() < size) return fail();
        if constexpr (sizeof(Unit) == 1) {
            std::memcpy(at_, text, size);
        } else {
            for (std::size_t i = 0; i < size; ++i) at_[i] = static_cast<unsigned char>(text[i]);
        }
        at_ += size;
    }

    Unit* at_;
    Unit* end_;
    char32_t widest_;
    bool failed_ = false;
};

// Appends the text as UTF-8 bytes to a string: what the Python str of the
// text encodes to, characters beyond ASCII as they are.
class Utf8 {
public:
    explicit Utf8(std::string& out) : out_(out) {}

    void ascii(std::string_view text) { out_.append(text); }
    void string(std::string_view text);
    template <class Integer>
    void integer(Integer value) {
        char scratch[kIntegerMaxSize];
        out_.append(scratch, write_decimal(scratch, value));
    }
    void real(double value) {
        char scratch[kFloatJsonMaxSize];
        out_.append(scratch, write_float_json(scratch, value));
    }
    void datetime(const DateTime& value) {
        char scratch[kDateTimeMaxSize + 2];
        scratch[0] = '"';
        char* end = write_datetime(scratch + 1, value, 'T');
        *end = '"';
        out_.append(scratch, end + 1);
    }
    template <std::size_t Most, class Format>
    void ascii_run(Format format) {
        char scratch[Most];
        out_.append(scratch, format(scratch));
    }

private:
    std::string& out_;
};

extern template class Write<std::uint8_t>;
extern template class Write<std::uint16_t>;
extern template class Write<std::uint32_t>;

}  // namespace tabrix::json
