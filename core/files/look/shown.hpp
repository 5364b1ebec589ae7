#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/files/look/stylesheet.hpp"
#include "core/structs/cell.hpp"
#include "core/text/number_format.hpp"

namespace tabrix::look {

// What a cell shows under a stylesheet, for the writers that show values as
// a spreadsheet would (HTML, CSV's shown texts, fitted widths): its value
// through the number format of its style. A name the stylesheet does not
// define takes the default style; a date-time in a style whose format is
// General takes the stylesheet's date-time format. Without a stylesheet
// every value shows as General and date-times as yyyy-mm-dd hh:mm:ss.
//
// The formats are compiled once, when this is made (before a byte is
// written): a code that does not compile throws Unwritable naming its style.
class ShownValues {
public:
    // A style as it shows values: its look (none without a stylesheet) and
    // its formats. `index` is its place in Stylesheet::styles, or kDefault.
    struct Shown {
        const Style* style;
        const NumberFormat* number;
        const NumberFormat* datetime;
        std::size_t index;
        bool plain_texts;  // its format shows texts as they are, in no colour
    };
    static constexpr std::size_t kDefault = static_cast<std::size_t>(-1);

    explicit ShownValues(const Stylesheet* sheet);
    ShownValues(const ShownValues&) = delete;
    ShownValues& operator=(const ShownValues&) = delete;

    const Shown& of(std::optional<std::string_view> style) const;
    // Appends what `value` shows in `style`; returns the colour its format
    // gives it, if any.
    static std::optional<FormatColour> show(const CellValue& value, const Shown& style, std::string& out) {
        const NumberFormat& format = value.kind() == ValueKind::datetime ? *style.datetime : *style.number;
        return format.show(value, out);
    }
    // Whether `value` shows in `style` as its text form, so that a writer
    // can take that as it is: a text in a format without a text section of
    // its own, or an integer in General (a 32-bit one never reaches
    // General's eleven digits).
    static bool shows_text_form(const CellValue& value, const Shown& style) {
        const ValueKind kind = value.kind();
        return (kind == ValueKind::text && style.plain_texts) ||
               (kind == ValueKind::integer && style.number == &NumberFormat::general());
    }

private:
    const NumberFormat* compiled(std::string_view where, std::string_view code);

    const Stylesheet* sheet_;
    std::vector<NumberFormat> formats_;  // each code once; reserved, so pointers stay
    std::vector<Shown> styles_;          // by place in sheet_->styles
    Shown default_;
};

// How wide a shown text is, in characters of the default font (11 pt): its
// characters scaled by the font's size and weight.
double shown_width(std::string_view text, const Style* style);
// The width a column fitted to its widest shown text takes, in characters.
double fitted_width(double widest);

}  // namespace tabrix::look
