#pragma once

#include <string>

#include "core/text/datetime.hpp"
#include "core/text/number_format/section.hpp"

namespace tabrix::number_format {

// Appends a number as an Excel serial date (1900 system: serial 1 is
// 1900-01-01 and 60 the 1900-02-29 Excel keeps for Lotus's sake); false,
// with nothing appended, for one before 0 or after 9999-12-31.
bool append_serial_date(std::string& out, const Section& section, double serial);
// Appends a date-time of the model through a date section.
void append_datetime(std::string& out, const Section& section, const DateTime& value);
// The serial number Excel stores for a date-time of the model.
double serial_of(const DateTime& value);

}  // namespace tabrix::number_format
