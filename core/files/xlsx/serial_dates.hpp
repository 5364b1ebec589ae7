#pragma once

#include <optional>

#include "core/text/datetime.hpp"

namespace tabrix::xlsx {

// Date-times as spreadsheets store them: a serial number of days and the
// fraction of one. In the 1900 system day 1 is 1900-01-01 and the system
// counts a 29 February 1900 that never was (day 60), so the days before
// 1 March 1900 are one less than a count from 1899-12-30 makes them; day 60
// reads as 28 February, and a serial below 1 is a time of 1899-12-30. In the
// 1904 system day 0 is 1904-01-01. Both end at 9999-12-31.

// The 1900-system serial of a date-time, or nullopt outside 1900-01-01 to 9999-12-31.
std::optional<double> serial_of(const DateTime& value);

// The date-time of a serial, to the nearest microsecond, or nullopt for one
// no calendar of the system holds (negative, past 9999, not a number).
std::optional<DateTime> datetime_of_serial(double serial, bool date1904);

}  // namespace tabrix::xlsx
