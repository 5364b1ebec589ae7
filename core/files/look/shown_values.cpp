#include "core/files/look/shown_values.hpp"

#include <algorithm>

#include "core/structs/cell.hpp"

namespace tabrix::look {
namespace {

// The font size that column widths count characters of; the room a fitted
// column gives its widest text, and the widest column a spreadsheet takes.
constexpr double kDefaultFontSize = 11;
constexpr double kFittedPadding = 2;
constexpr double kMaxColumnWidth = 255;

// Whether `format` shows every text as it is: a text section of "@" alone
// does, as does a code without one; literal text or a colour around the @
// would show on a probe text as well.
bool shows_texts_plainly(const NumberFormat& format) {
    constexpr std::string_view kProbe = "\x01probe";
    std::string shown;
    const bool coloured = format.show(CellValue::text(kProbe), shown).has_value();
    return !coloured && shown == kProbe;
}

NumberFormat compiled(const std::string& code) {
    Result<NumberFormat> format = NumberFormat::parse(code);
    return format ? std::move(*format) : NumberFormat::general();
}

}  // namespace

ShownValues::Formats ShownValues::formats_of(const Style& style, const NumberFormat& datetime) {
    NumberFormat plain = compiled(style.number_format);
    const bool general = style.number_format == "General";
    const bool plain_texts = shows_texts_plainly(plain);
    return {plain, general ? datetime : plain, general, plain_texts};
}

ShownValues::ShownValues(const Stylesheet& sheet)
    : datetime_(compiled(sheet.datetime_format)), default_(formats_of(sheet.default_style, datetime_)) {
    styles_.reserve(sheet.styles.size());
    for (const auto& [name, style] : sheet.styles) styles_.push_back(formats_of(style, datetime_));
}

std::optional<FormatColour> ShownValues::show(const CellValue& value, std::optional<std::size_t> style,
                                              std::string& out) const {
    const Formats& formats = style ? styles_[*style] : default_;
    return (value.kind() == ValueKind::datetime ? formats.datetime : formats.plain).show(value, out);
}

bool ShownValues::shows_text_form(const CellValue& value, std::optional<std::size_t> style) const {
    const Formats& formats = style ? styles_[*style] : default_;
    const ValueKind kind = value.kind();
    return (kind == ValueKind::text && formats.plain_texts) || (kind == ValueKind::integer && formats.general);
}

double shown_width(std::string_view text, const Style& style) {
    std::size_t characters = 0;
    for (const char c : text) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    const double weight = style.font.bold ? 1.1 : 1.0;
    return static_cast<double>(characters) * style.font.size / kDefaultFontSize * weight;
}

double fitted_width(double widest) { return std::min(kMaxColumnWidth, widest + kFittedPadding); }

}  // namespace tabrix::look
