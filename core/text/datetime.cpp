/*
 * Converts between date-time fields, text and DateTime, which holds a day count since 1970-01-01
 * and nanoseconds since midnight. Both parsers read fields through FieldReader and read_fields and
 * hand them to make_datetime, which range-checks them and validates the date with chrono.
 * parse_document_datetime accepts a text only if write_datetime gives that exact text back, so
 * reading and writing stay inverses. datetime_size has to count the same characters that
 * write_datetime writes, and fields_of splits a value for writing.
 */
#include "core/text/datetime.hpp"

#include <chrono>

namespace tabrix {
namespace {

namespace chrono = std::chrono;

// Reads the fixed shape of a date-time text; once a step fails, the rest fail too.
class FieldReader {
public:
    explicit FieldReader(std::string_view text) : text_(text) {}

    unsigned number(std::size_t max_digits) {
        unsigned value = 0;
        std::size_t digits = 0;
        // The ok_ condition makes a failed reader consume nothing more. With at most nine digits,
        // which is all any caller here asks for, the value stays below 10^9 and fits in unsigned.
        for (; ok_ && digits < max_digits && pos_ < text_.size(); ++digits, ++pos_) {
            const char c = text_[pos_];
            if (c < '0' || c > '9') break;
            value = value * 10 + static_cast<unsigned>(c - '0');
        }
        // Zero digits is a failure, so an empty field such as in "2024--05" fails the read.
        ok_ = ok_ && digits > 0;
        return value;
    }

    void literal(char expected) {
        ok_ = ok_ && pos_ < text_.size() && text_[pos_] == expected;
        // The position advances even on a mismatch; this is harmless because ok_ stays false from
        // then on.
        ++pos_;
    }

    bool finished() const { return ok_ && pos_ == text_.size(); }
    std::size_t position() const { return pos_; }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
    bool ok_ = true;
};

struct Fields {
    unsigned year, month, day, hour, minute, second;
};

// "Y-M-D<between>h:m:s", the year of up to `year_digits` digits, the other
// fields of up to two; the reader tells whether they were all there.
Fields read_fields(FieldReader& reader, std::size_t year_digits, char between) {
    Fields read{};
    // Fields may be shorter than their maximum, so parse_datetime accepts "2024-1-5 7:8:9" as well
    // as the zero-padded form.
    read.year = reader.number(year_digits);
    reader.literal('-');
    read.month = reader.number(2);
    reader.literal('-');
    read.day = reader.number(2);
    reader.literal(between);
    read.hour = reader.number(2);
    reader.literal(':');
    read.minute = reader.number(2);
    reader.literal(':');
    read.second = reader.number(2);
    return read;
}

// Exactly `width` digits, zeros first; the value must have no more. Each
// call has a constant width, so the loop unrolls into stores.
char* put_fixed(char* out, std::uint32_t value, int width) {
    // Digits are written from the last position backwards; a value with more than `width` digits
    // would lose its high digits.
    for (int i = width - 1; i >= 0; --i) {
        out[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    return out + width;
}

}  // namespace

std::variant<DateTime, DateTimeError> make_datetime(int year, unsigned month, unsigned day, unsigned hour,
                                                    unsigned minute, unsigned second, std::uint32_t nanosecond) {
    // chrono's year, month and day keep only the low bits of what they are given, so range-check first.
    const bool in_range = year >= int{chrono::year::min()} && year <= int{chrono::year::max()} && month >= 1 &&
                          month <= 12 && day >= 1 && day <= 31;
    // The range is checked before constructing chrono types, since those keep only the low bits of
    // what they are given. A bad date is reported even when the time is also bad.
    if (!in_range) return DateTimeError::invalid_date;
    const chrono::year_month_day date{chrono::year{year}, chrono::month{month}, chrono::day{day}};
    // ok() rejects days the month lacks, such as February 30 or February 29 in a year that is not
    // a leap year.
    if (!date.ok()) return DateTimeError::invalid_date;
    if (hour >= 24 || minute >= 60 || second >= 60 || nanosecond >= 1'000'000'000) {
        return DateTimeError::invalid_time;
    }
    const chrono::nanoseconds since_midnight =
        chrono::hours{hour} + chrono::minutes{minute} + chrono::seconds{second} + chrono::nanoseconds{nanosecond};
    // sys_days counts from 1970-01-01. For example, 1970-01-02 00:00:01 gives days 1 and nanos
    // 1'000'000'000.
    return DateTime{static_cast<std::int32_t>(chrono::sys_days{date}.time_since_epoch().count()),
                    static_cast<std::uint64_t>(since_midnight.count())};
}

std::optional<DateTime> parse_datetime(std::string_view text) {
    FieldReader reader{text};
    const Fields read = read_fields(reader, 4, ' ');
    // Any shape error, trailing text, sign or fraction gives no value; the error kinds from
    // make_datetime are also folded into nullopt.
    if (!reader.finished()) return std::nullopt;
    const auto made = make_datetime(static_cast<int>(read.year), read.month, read.day, read.hour, read.minute,
                                    read.second, 0);
    if (const DateTime* value = std::get_if<DateTime>(&made)) return *value;
    return std::nullopt;
}

std::optional<DateTime> parse_document_datetime(std::string_view text) {
    // The cap also guarantees that the round-trip buffer below can hold the text being compared.
    if (text.size() > kDateTimeMaxSize) return std::nullopt;
    const bool negative = !text.empty() && text.front() == '-';
    // Evaluates to 0 or 1, the length of an optional leading sign.
    const std::size_t signs = !text.empty() && (text.front() == '-' || text.front() == '+');
    FieldReader reader{text.substr(signs)};
    const Fields read = read_fields(reader, 5, 'T');
    std::uint32_t nanosecond = 0;
    if (!reader.finished()) {
        reader.literal('.');
        const std::size_t first = reader.position();
        nanosecond = reader.number(9);
        // The fraction is scaled up to nanoseconds by the digits that are missing. For example,
        // ".5" reads 5 and becomes 500000000.
        for (std::size_t digits = reader.position() - first; digits < 9; ++digits) nanosecond *= 10;
        if (!reader.finished()) return std::nullopt;
    }
    const int signed_year = negative ? -static_cast<int>(read.year) : static_cast<int>(read.year);
    const auto made = make_datetime(signed_year, read.month, read.day, read.hour, read.minute, read.second, nanosecond);
    const DateTime* value = std::get_if<DateTime>(&made);
    if (value == nullptr) return std::nullopt;
    // Only the one spelling the writer gives reads back: the same text again.
    char written[kDateTimeMaxSize];
    // This rejects spellings the writer never produces: ".5" becomes ".500", a "+" on a four-digit
    // year, "-0000", or unpadded fields.
    if (std::string_view(written, write_datetime(written, *value, 'T')) != text) return std::nullopt;
    return *value;
}

bool is_valid(const DateTime& value) {
    constexpr int kFirstDay = chrono::sys_days{chrono::year::min() / 1 / 1}.time_since_epoch().count();
    constexpr int kLastDay = chrono::sys_days{chrono::year::max() / 12 / 31}.time_since_epoch().count();
    // The day count must fall within chrono's year range, and nanos must be less than one day.
    return value.days >= kFirstDay && value.days <= kLastDay && value.nanos < 86'400'000'000'000;
}

void append_datetime(std::string& out, const DateTime& value, char separator) {
    char buffer[kDateTimeMaxSize];
    // write_datetime returns the end pointer and writes no terminator, so only the written span is
    // appended.
    out.append(buffer, write_datetime(buffer, value, separator));
}

char* write_datetime(char* out, const DateTime& value, char separator) {
    const DateTimeFields f = fields_of(value);
    char* p = out;
    // A sign is written only for years outside 0 to 9999. For example, year -50 is written as
    // "-0050", and year 12345 as "+12345".
    if (f.year < 0 || f.year > 9999) *p++ = f.year < 0 ? '-' : '+';
    const auto year = static_cast<std::uint32_t>(f.year < 0 ? -f.year : f.year);
    p = year > 9999 ? put_fixed(p, year, 5) : put_fixed(p, year, 4);
    *p++ = '-';
    p = put_fixed(p, f.month, 2);
    *p++ = '-';
    p = put_fixed(p, f.day, 2);
    *p++ = separator;
    p = put_fixed(p, f.hour, 2);
    *p++ = ':';
    p = put_fixed(p, f.minute, 2);
    *p++ = ':';
    p = put_fixed(p, f.second, 2);
    if (f.nanosecond != 0) {
        *p++ = '.';
        // The shortest of 3, 6 or 9 digits that is exact is used. For example, 123000000 becomes
        // ".123" and 123456000 becomes ".123456".
        if (f.nanosecond % 1'000'000 == 0) {
            p = put_fixed(p, f.nanosecond / 1'000'000, 3);
        } else if (f.nanosecond % 1'000 == 0) {
            p = put_fixed(p, f.nanosecond / 1'000, 6);
        } else {
            p = put_fixed(p, f.nanosecond, 9);
        }
    }
    return p;
}

std::size_t datetime_size(const DateTime& value) {
    constexpr int kFirstDay = chrono::sys_days{chrono::year{0} / 1 / 1}.time_since_epoch().count();
    constexpr int kLastDay = chrono::sys_days{chrono::year{9999} / 12 / 31}.time_since_epoch().count();
    std::size_t size = 19;  // 2024-01-31T13:45:00
    // The day bounds mark years 0 to 9999, which are the years write_datetime writes without a
    // sign.
    if (value.days < kFirstDay || value.days > kLastDay) {
        // A sign, and a fifth digit beyond year 9999.
        const int year = fields_of(value).year;
        size += year > 9999 || year < -9999 ? 2 : 1;
    }
    const std::uint64_t fraction = value.nanos % 1'000'000'000;
    // The added sizes include the dot: 4, 7 or 10 characters, matching the 3, 6 or 9 digits that
    // write_datetime chooses.
    if (fraction != 0) size += fraction % 1'000'000 == 0 ? 4 : fraction % 1'000 == 0 ? 7 : 10;
    return size;
}

DateTimeFields fields_of(const DateTime& value) {
    const chrono::year_month_day date{chrono::sys_days{chrono::days{value.days}}};
    // hh_mm_ss splits the nanoseconds since midnight into hours, minutes, seconds and the
    // remaining subseconds.
    const chrono::hh_mm_ss<chrono::nanoseconds> time{
        chrono::nanoseconds{static_cast<chrono::nanoseconds::rep>(value.nanos)}};
    return DateTimeFields{int{date.year()},
                          unsigned{date.month()},
                          unsigned{date.day()},
                          static_cast<unsigned>(time.hours().count()),
                          static_cast<unsigned>(time.minutes().count()),
                          static_cast<unsigned>(time.seconds().count()),
                          static_cast<std::uint32_t>(time.subseconds().count())};
}

}  // namespace tabrix
