#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace tabrix {

// A naive date and time with nanosecond resolution.
struct DateTime {
    std::int32_t days;    // days since 1970-01-01 in the proleptic Gregorian calendar
    std::uint64_t nanos;  // nanoseconds since midnight, below 86400 * 10^9
    bool operator==(const DateTime&) const = default;
};

enum class DateTimeError { invalid_date, invalid_time };

// From calendar and clock fields; years run over std::chrono::year's range, -32767..32767.
std::variant<DateTime, DateTimeError> make_datetime(int year, unsigned month, unsigned day, unsigned hour,
                                                    unsigned minute, unsigned second, std::uint32_t nanosecond);

// Reads exactly "%Y-%m-%d %H:%M:%S" with a 1-4 digit year and 1-2 digit other fields: no fraction,
// no zone, nothing around it. Gives nullopt unless it names a real date and time.
std::optional<DateTime> parse_datetime(std::string_view text);

// '2024-01-31 13:45:00' with the given date/time separator. Years outside 0..9999 carry a sign ('+10000',
// '-0001'); a non-zero fraction is written with 3, 6 or 9 digits, the fewest that hold it exactly.
void append_datetime(std::string& out, const DateTime& value, char separator);
// The same written at `out` (room for kDateTimeMaxSize bytes, the longest
// being "-32767-12-31T23:59:59.123456789"); returns the new end.
inline constexpr std::size_t kDateTimeMaxSize = 40;
char* write_datetime(char* out, const DateTime& value, char separator);
// How many characters write_datetime writes for `value`, found without writing them.
std::size_t datetime_size(const DateTime& value);

// Reads exactly what write_datetime writes with the separator 'T' (the form
// of a date-time in a document), and nothing else.
std::optional<DateTime> parse_document_datetime(std::string_view text);

// Whether the fields hold a date-time that make_datetime can make.
bool is_valid(const DateTime& value);

struct DateTimeFields {
    int year;
    unsigned month, day, hour, minute, second;
    std::uint32_t nanosecond;
};

DateTimeFields fields_of(const DateTime& value);

}  // namespace tabrix
