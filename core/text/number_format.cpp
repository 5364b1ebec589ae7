/*
 * Compiles a format code into sections once, then writes cell values through them. parse hands the
 * code to the section parser and keeps both the text and the sections. show dispatches on the
 * cell's kind to show_text, show_number or show_datetime. show_number picks a section through
 * section_for and places any minus sign itself before passing the absolute value to the general,
 * date or number writers. show_datetime writes through a date first section directly, else
 * converts to a serial number. Each path returns the colour of the section it used, or nullopt
 * when none was used.
 */
#include "core/text/number_format.hpp"

#include <cmath>

#include "core/structs/cell.hpp"
#include "core/text/number_format/date_section.hpp"
#include "core/text/number_format/general.hpp"
#include "core/text/number_format/number_section.hpp"
#include "core/text/number_format/parser.hpp"

namespace tabrix {

using number_format::Section;
using number_format::SectionKind;

namespace {

// What Excel shows for a number no date can show.
constexpr std::string_view kNoDate = "########";
// What a number that is not finite shows: Excel cannot hold one.
constexpr std::string_view kNotFinite = "#NUM!";

// A section counts as made for negatives when it has no condition and is second, or when its
// condition is exactly "< 0"; e.g. under "0;(0)" the value -5 shows as "(5)", not "-(5)".
bool is_negative_section(const Section& section, std::size_t index) {
    if (!section.condition) return index == 1;
    return section.condition->op == number_format::Condition::Op::lt && section.condition->operand == 0;
}

}  // namespace

Result<NumberFormat> NumberFormat::parse(std::string_view code) {
    auto sections = number_format::parse_sections(code);
    if (!sections) return Result<NumberFormat>::failure(sections.error());
    return NumberFormat(std::string(code), std::move(*sections));
}

// Built on the first call and shared afterwards; the parse result is dereferenced unchecked, so
// "General" must always compile.
const NumberFormat& NumberFormat::general() {
    static const NumberFormat format = *parse("General");
    return format;
}

// Only the first section decides, and front() needs at least one section.
bool NumberFormat::is_date() const { return sections_.front().kind == SectionKind::date; }

// Excel's choice: without conditions, one section serves every number, two
// split at zero (positive and zero; negative), three give zero its own; with
// conditions, the first section whose condition holds, else the first
// section without one. A section made for negatives shows no minus sign of
// its own, nor does one that shows no digits.
const Section* NumberFormat::section_for(double value, bool& show_minus) const {
    // A fourth section serves only text, so at most three take part in choosing for numbers.
    const std::size_t numeric = std::min<std::size_t>(sections_.size(), 3);
    // Only the first two sections are checked for conditions.
    const bool conditional = sections_.front().condition || (numeric > 1 && sections_[1].condition);
    std::size_t chosen = 0;
    if (!conditional) {
        // E.g. with two sections 0 takes section 0 and -3 takes section 1; with three, 0 takes
        // section 2; with one, every value takes section 0.
        chosen = numeric == 1 || value > 0 || (value == 0 && numeric == 2) ? 0 : value < 0 ? 1 : 2;
    } else {
        // `numeric` means "none found yet"; the loop stops at the first section that has no
        // condition or whose condition holds.
        chosen = numeric;
        for (std::size_t i = 0; i < numeric && chosen == numeric; ++i) {
            if (!sections_[i].condition || sections_[i].condition->holds(value)) chosen = i;
        }
        if (chosen == numeric) return nullptr;
    }
    const Section& section = sections_[chosen];
    // With a single section a negative value always gets the minus sign.
    show_minus = value < 0 && !(numeric > 1 && is_negative_section(section, chosen));
    return &section;
}

std::optional<FormatColour> NumberFormat::show_number(double value, std::string& out) const {
    // The check runs before any section is chosen, so no colour comes back.
    if (!std::isfinite(value)) {
        out += kNotFinite;
        return std::nullopt;
    }
    bool show_minus = false;
    const Section* section = section_for(value, show_minus);
    // No section matched: the plain general form, with no colour.
    if (section == nullptr) {
        number_format::append_general(out, value);
        return std::nullopt;
    }
    switch (section->kind) {
        // An empty section writes nothing but still returns its colour.
        case SectionKind::empty: break;
        case SectionKind::text: number_format::append_general(out, value); break;
        case SectionKind::date:
            if (!number_format::append_serial_date(out, *section, value)) out += kNoDate;
            break;
        default:
            // A section with no digit placeholders drops the sign: under "0;\"neg\"" the value -2
            // shows as "neg". The writers get only the absolute value.
            if (show_minus && (section->integer_digits + section->fraction_digits + section->numerator_digits > 0 ||
                               section->kind == SectionKind::general)) {
                out += '-';
            }
            number_format::append_number(out, *section, std::fabs(value));
    }
    return section->colour;
}

std::optional<FormatColour> NumberFormat::show_text(std::string_view text, std::string& out) const {
    // The fourth section if there are four, else the first if it is a text section; otherwise the
    // text is written unchanged with no colour. Only literal and @ tokens write anything.
    const Section* section = sections_.size() == 4 ? &sections_[3]
                             : sections_.front().kind == SectionKind::text ? &sections_.front()
                                                                           : nullptr;
    if (section == nullptr) {
        out += text;
        return std::nullopt;
    }
    for (const auto& token : section->tokens) {
        if (token.part == number_format::Part::literal) out += token.text;
        if (token.part == number_format::Part::text) out += text;
    }
    return section->colour;
}

std::optional<FormatColour> NumberFormat::show_datetime(const DateTime& value, std::string& out) const {
    // E.g. "0.00" shows 1970-01-01 12:00 as 25569.50.
    if (!is_date()) return show_number(number_format::serial_of(value), out);
    // Writing from the DateTime keeps nanoseconds; the first section is used without checking any
    // condition.
    number_format::append_datetime(out, sections_.front(), value);
    return sections_.front().colour;
}

std::optional<FormatColour> NumberFormat::show(const CellValue& value, std::string& out) const {
    switch (value.kind()) {
        case ValueKind::empty: return std::nullopt;
        case ValueKind::text: return show_text(value.as_text(), out);
        case ValueKind::number: return show_number(value.as_number(), out);
        // The integer is passed as a double.
        case ValueKind::integer: return show_number(value.as_integer(), out);
        case ValueKind::boolean: out += value.as_boolean() ? "TRUE" : "FALSE"; return std::nullopt;
        case ValueKind::datetime: return show_datetime(value.as_datetime(), out);
    }
    return std::nullopt;
}

}  // namespace tabrix
