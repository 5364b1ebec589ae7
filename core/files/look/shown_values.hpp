#pragma once

#include <optional>
#include <string>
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

private:
    struct Formats {
        NumberFormat plain;
        NumberFormat datetime;
    };
    static Formats formats_of(const Style& style, const NumberFormat& datetime);

    NumberFormat datetime_;
    Formats default_;
    std::vector<Formats> styles_;  // as the stylesheet's styles
};

}  // namespace tabrix::look
