#include "core/files/xlsx/serial_dates.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace tabrix::xlsx {
namespace {

constexpr std::int64_t kSerialOf1970 = 25569;
constexpr std::int64_t kSerialOf1970In1904 = 24107;
constexpr std::int64_t kSerialOfMarch1900 = 61;
constexpr std::int64_t kFictionalLeapDay = 60;
constexpr std::int64_t kLastSerial = 2958465;
constexpr double kNanosPerDay = 86400e9;
constexpr std::int64_t kMicrosPerDay = 86400'000'000;
constexpr std::uint64_t kLastSecond = 86399'000'000'000;  // 23:59:59 in nanoseconds

}  // namespace

std::optional<double> serial_of(const DateTime& value) {
    std::int64_t days = std::int64_t{value.days} + kSerialOf1970;
    if (days < kSerialOfMarch1900) --days;
    if (days < 1 || days > kLastSerial) return std::nullopt;
    // Readers round a serial's fraction (openpyxl to the millisecond,
    // spreadsheets to the second they show): on the last day, one in its
    // last second would read as the day after, which no calendar of theirs
    // holds. That second is written as its start.
    const std::uint64_t nanos = days == kLastSerial ? std::min(value.nanos, kLastSecond) : value.nanos;
    return static_cast<double>(days) + static_cast<double>(nanos) / kNanosPerDay;
}

std::optional<DateTime> datetime_of_serial(double serial, bool date1904) {
    const std::int64_t last = date1904 ? kLastSerial - (kSerialOf1970 - kSerialOf1970In1904) : kLastSerial;
    if (!(serial >= 0) || serial >= static_cast<double>(last + 1)) return std::nullopt;
    std::int64_t days = static_cast<std::int64_t>(std::floor(serial));
    std::int64_t micros = std::llround((serial - static_cast<double>(days)) * static_cast<double>(kMicrosPerDay));
    if (micros == kMicrosPerDay) {
        ++days;
        micros = 0;
    }
    if (days > last) return std::nullopt;
    if (date1904) {
        days -= kSerialOf1970In1904;
    } else {
        if (days >= 1 && days < kFictionalLeapDay) ++days;
        days -= kSerialOf1970;
    }
    return DateTime{static_cast<std::int32_t>(days), static_cast<std::uint64_t>(micros) * 1000};
}

}  // namespace tabrix::xlsx
