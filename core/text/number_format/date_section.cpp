/*
 * Writes dates and times through a compiled date section. append_serial_date takes a serial number
 * and append_datetime a model date-time; both fill a Moment (calendar fields, weekday, serial day
 * and the time rounded to the section's unit) and then put_parts writes each token from it.
 * Rounding always runs before the calendar fields are set, since it can carry into the next day.
 * serial_of gives the serial number of a model date-time, with the same adjustment for 1900-02-29
 * that append_datetime applies.
 */
#include "core/text/number_format/date_section.hpp"

#include <chrono>
#include <cmath>
#include <cstdlib>

namespace tabrix::number_format {
namespace {

constexpr std::uint64_t kNanosPerSecond = 1'000'000'000;
constexpr std::uint64_t kNanosPerDay = 86'400 * kNanosPerSecond;
// Serial day numbers: 1970-01-01, the phantom 1900-02-29, and 9999-12-31.
constexpr std::int64_t kUnixEpochSerial = 25'569;
constexpr std::int64_t kPhantomLeapDay = 60;
constexpr std::int64_t kLastSerial = 2'958'465;

// Abbreviated names are the first three letters, the letter form the first letter.
constexpr std::string_view kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                        "July",    "August",   "September", "October", "November", "December"};
constexpr std::string_view kDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

// One moment as a date section reads it.
struct Moment {
    int year;
    unsigned month, day;
    unsigned weekday;           // 0 for Sunday
    std::int64_t serial_day;    // Excel's day number, for elapsed times
    std::uint64_t nanos;        // since midnight, rounded to the section's unit
};

// A calendar date of days since 1970-01-01.
void set_calendar(Moment& moment, std::int64_t days) {
    namespace chrono = std::chrono;
    // Dates before 1970 come from negative day counts.
    const chrono::year_month_day date{chrono::sys_days{chrono::days{days}}};
    moment.year = int{date.year()};
    moment.month = unsigned{date.month()};
    moment.day = unsigned{date.day()};
}

// Rounds the time of day to the unit shown, carrying into the next day.
void round_time(Moment& moment, std::int64_t& days, std::uint64_t nanos, std::uint64_t unit) {
    // Nearest unit, halves up; time_unit must not be zero. E.g. 23:59:59.6 with a one-second unit
    // becomes 86400 s, so it wraps to 00:00:00 of the next day.
    nanos = (nanos + unit / 2) / unit * unit;
    if (nanos >= kNanosPerDay) {
        nanos -= kNanosPerDay;
        ++days;
    }
    moment.nanos = nanos;
}

// Pads with zeros to `width` but never cuts: width 2 and 123 give "123". 24 chars hold any 64-bit
// value.
void put_number(std::string& out, std::uint64_t value, unsigned width) {
    char digits[24];
    unsigned size = 0;
    do {
        digits[size++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0);
    for (unsigned i = size; i < width; ++i) out += '0';
    while (size > 0) out += digits[--size];
}

void put_parts(std::string& out, const Section& section, const Moment& moment) {
    const std::uint64_t seconds_of_day = moment.nanos / kNanosPerSecond;
    const unsigned hour = static_cast<unsigned>(seconds_of_day / 3600);
    const unsigned minute = static_cast<unsigned>(seconds_of_day / 60 % 60);
    const unsigned second = static_cast<unsigned>(seconds_of_day % 60);
    // 0 shows as 12, 13 as 1, 12 as 12.
    const unsigned clock_hour = section.twelve_hour ? (hour % 12 == 0 ? 12 : hour % 12) : hour;
    // E.g. serial day 1 at 06:00 is 108000 s, so [h] shows 30; elapsed parts use token.index as
    // their minimum width.
    const auto elapsed_seconds = static_cast<std::uint64_t>(moment.serial_day) * 86'400 + seconds_of_day;
    const std::string_view month = kMonths[moment.month - 1];
    // The sign is dropped here; only year4 writes it back.
    const auto year = static_cast<unsigned>(std::abs(moment.year));
    const std::string_view weekday = kDays[moment.weekday];
    for (const Token& token : section.tokens) {
        switch (token.part) {
            case Part::literal: out += token.text; break;
            case Part::year2: put_number(out, year % 100, 2); break;
            case Part::year4:
                if (moment.year < 0) out += '-';  // a date-time of the model before year 1
                put_number(out, year, 4);
                break;
            case Part::month: put_number(out, moment.month, 1); break;
            case Part::month2: put_number(out, moment.month, 2); break;
            case Part::month_abbr: out += month.substr(0, 3); break;
            case Part::month_full: out += month; break;
            case Part::month_letter: out += month.front(); break;
            case Part::day: put_number(out, moment.day, 1); break;
            case Part::day2: put_number(out, moment.day, 2); break;
            case Part::day_abbr: out += weekday.substr(0, 3); break;
            case Part::day_full: out += weekday; break;
            case Part::hour: put_number(out, clock_hour, 1); break;
            case Part::hour2: put_number(out, clock_hour, 2); break;
            case Part::minute: put_number(out, minute, 1); break;
            case Part::minute2: put_number(out, minute, 2); break;
            case Part::second: put_number(out, second, 1); break;
            case Part::second2: put_number(out, second, 2); break;
            case Part::elapsed_hours: put_number(out, elapsed_seconds / 3600, token.index); break;
            case Part::elapsed_minutes: put_number(out, elapsed_seconds / 60, token.index); break;
            case Part::elapsed_seconds: put_number(out, elapsed_seconds, token.index); break;
            case Part::am_pm: {
                const bool am = hour < 12;
                // token.index picks the style: 0 AM/PM, 1 A/P, 2 a/p.
                static constexpr std::string_view kMarks[][2] = {{"AM", "PM"}, {"A", "P"}, {"a", "p"}};
                out += kMarks[token.index][am ? 0 : 1];
                break;
            }
            case Part::second_fraction: {
                // E.g. index 3: unit 10^6, so 123456789 ns gives ".123"; the digits are cut, as
                // rounding to time_unit has already been done.
                unsigned long long unit = kNanosPerSecond;
                for (std::uint16_t i = 0; i < token.index; ++i) unit /= 10;
                out += '.';
                put_number(out, moment.nanos % kNanosPerSecond / unit, token.index);
                break;
            }
            default: break;
        }
    }
}

}  // namespace

bool append_serial_date(std::string& out, const Section& section, double serial) {
    // The negated test also rejects NaN.
    if (!(serial >= 0) || serial >= static_cast<double>(kLastSerial + 1)) return false;
    std::int64_t day = static_cast<std::int64_t>(serial);
    // To milliseconds first: a serial's double carries no more than that of the time.
    const auto millis = static_cast<std::uint64_t>(std::llround((serial - static_cast<double>(day)) * 86'400'000.0));
    Moment moment{};
    round_time(moment, day, millis * 1'000'000, section.time_unit);
    // Rounding can carry past the last serial; nothing has been appended yet.
    if (day > kLastSerial) return false;
    moment.serial_day = day;
    // Serial 1 gives 0 (Sunday), serial 0 gives 6.
    moment.weekday = static_cast<unsigned>((day + 6) % 7);  // serial 1 is a Sunday to Excel
    if (day == kPhantomLeapDay) {
        moment.year = 1900, moment.month = 2, moment.day = 29;
    } else if (day == 0) {
        moment.year = 1900, moment.month = 1, moment.day = 0;  // Excel's day 0: "1900-01-00"
    } else {
        // Serials below 60 shift by one to skip the 1900-02-29 slot: serial 1 gives day -25567,
        // 1900-01-01; serial 61 gives -25508, 1900-03-01.
        set_calendar(moment, day - kUnixEpochSerial + (day < kPhantomLeapDay ? 1 : 0));
    }
    put_parts(out, section, moment);
    return true;
}

void append_datetime(std::string& out, const Section& section, const DateTime& value) {
    std::int64_t days = value.days;
    Moment moment{};
    round_time(moment, days, value.nanos, section.time_unit);
    set_calendar(moment, days);
    // The double modulo keeps negative days in 0..6: day -1 gives 3, a Wednesday.
    moment.weekday = static_cast<unsigned>(((days + 4) % 7 + 7) % 7);  // 1970-01-01 was a Thursday
    const std::int64_t serial = days + kUnixEpochSerial;
    // Undoes the serial 60 slot for dates before 1900-03-01 (1900-02-28 becomes 59) and clamps at
    // 0, so elapsed counts for earlier dates never go negative.
    moment.serial_day = std::max<std::int64_t>(0, serial - (serial <= kPhantomLeapDay ? 1 : 0));
    put_parts(out, section, moment);
}

// E.g. 1900-01-01 is day -25567, serial 2, then 1; noon adds 0.5.
double serial_of(const DateTime& value) {
    std::int64_t serial = value.days + kUnixEpochSerial;
    if (serial <= kPhantomLeapDay) --serial;
    return static_cast<double>(serial) + static_cast<double>(value.nanos) / static_cast<double>(kNanosPerDay);
}

}  // namespace tabrix::number_format
