#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/files/look/stylesheet.hpp"
#include "core/text/number_format.hpp"

namespace tabrix::look {

// A stylesheet's number formats compiled once per write, for the writers
// that show values as a spreadsheet does (autofit widths, HTML, CSV): a
// value of a style shows through the style's format, a date-time through
// the stylesheet's date-time format where its style's is General.
class ShownValues {
public:
    // The codes were checked when the stylesheet was built; one that does
    // not compile all the same shows as General.
    explicit ShownValues(const Stylesheet& sheet);

    // Appends the text `value` shows with the style at `style` of the
    // stylesheet's styles (Stylesheet::style_index), or the default style
    // for none; returns the colour its format names for it, if any.
    std::optional<FormatColour> show(const CellValue& value, std::optional<std::size_t> style,
                                     std::string& out) const;
    // Whether `value` shows with that style as its text form, so that a
    // writer can take the text form as it is: a text where the format has no
    // text section of its own, an integer in General (a 32-bit one never
    // reaches General's eleven digits).
    bool shows_text_form(const CellValue& value, std::optional<std::size_t> style) const;

private:
    struct Formats {
        NumberFormat plain;
        NumberFormat datetime;
        bool general = false;      // plain is General
        bool plain_texts = false;  // plain shows texts as they are, in no colour
    };
    static Formats formats_of(const Style& style, const NumberFormat& datetime);

    NumberFormat datetime_;
    Formats default_;
    std::vector<Formats> styles_;  // as the stylesheet's styles
};

// How wide a shown text is in a style, in characters of the default font:
// its characters scaled by the font's size and weight; and the width of a
// column fitted to its widest text.
double shown_width(std::string_view text, const Style& style);
double fitted_width(double widest);

}  // namespace tabrix::look
