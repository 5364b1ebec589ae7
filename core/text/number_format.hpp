#pragma once

// Excel number format codes: a code is compiled once into a few sections of
// tokens, then shows cell values as a spreadsheet does (1900 date system,
// English names, '.' and ',' as separators), with the colour its section
// names. XLSX autofit, HTML and CSV shown values all read through it.
//
// What it covers: General; up to four sections (positive; negative; zero;
// text) or conditions ([>=100]); colours; 0 # ? . , % E+ E- and fractions;
// literal text (quoted, \-escaped, _x as one space, *x fill left out); @;
// dates and times, elapsed [h] [m] [s] and fractions of seconds; currency
// brackets ([$€-407] shows its symbol, the locale is not used).
//
// A compiled format never changes: any number of threads may show values
// through one at once.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors.hpp"
#include "core/text/datetime.hpp"
#include "core/text/number_format/section.hpp"

namespace tabrix {

class CellValue;  // core/structs/cell.hpp

class NumberFormat {
public:
    // The code compiled, or a message naming what is wrong and at which
    // offset (in bytes) of the code.
    static Result<NumberFormat> parse(std::string_view code);
    static const NumberFormat& general();

    // Appends the text `value` shows under this format; returns the colour
    // of the section that showed it, if that section names one. Booleans show
    // as TRUE and FALSE, empty values as nothing; numbers under a date code
    // are Excel serial dates.
    std::optional<FormatColour> show(const CellValue& value, std::string& out) const;
    std::optional<FormatColour> show_number(double value, std::string& out) const;

    // Whether the code shows numbers as dates or times (its first section
    // does), as XLSX readers and autofit need to know.
    bool is_date() const;
    const std::string& code() const { return code_; }

private:
    NumberFormat(std::string code, std::vector<number_format::Section> sections)
        : code_(std::move(code)), sections_(std::move(sections)) {}
    const number_format::Section* section_for(double value, bool& show_minus) const;
    std::optional<FormatColour> show_text(std::string_view text, std::string& out) const;
    std::optional<FormatColour> show_datetime(const DateTime& value, std::string& out) const;

    std::string code_;
    std::vector<number_format::Section> sections_;
};

// Excel's built-in number formats by id, 0 to 49: the code of an id as
// Excel shows it in en-US, empty for the ids Excel leaves to the locale
// (what a reader shows for a cell that names only the id); and the id of a
// code, if built in and shown alike everywhere (what a writer may name
// instead of writing the code: never 14 or 22, the reader's short date).
std::string_view builtin_number_format(unsigned id);
std::optional<unsigned> builtin_number_format_id(std::string_view code);
inline constexpr unsigned kBuiltinNumberFormats = 50;

}  // namespace tabrix
