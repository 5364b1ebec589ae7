/*
 * Compiles a stylesheet's number formats once and tells which ones a named style shows values
 * with. The constructor keeps one compiled copy per distinct code in formats_ and hands out
 * pointers into it, so that vector must never reallocate. of() finds a name in the sorted styles
 * and returns the matching entry or the default's. shown_width and fitted_width turn shown texts
 * into column widths.
 */
#include "core/files/look/shown.hpp"

#include <algorithm>

#include "core/errors.hpp"

namespace tabrix::look {
namespace {

constexpr std::string_view kGeneral = "General";
constexpr std::string_view kDefaultDateTime = "yyyy-mm-dd hh:mm:ss";
constexpr double kDefaultFontSize = 11;

// Whether `format` shows every text as it is: a text section of "@" alone
// does, as does a code without one; literal text or a colour around the @
// would show on a probe text as well.
bool shows_texts_plainly(const NumberFormat& format) {
    constexpr std::string_view kProbe = "\x01probe";
    std::string shown;
    const bool coloured = format.show(CellValue::text(kProbe), shown).has_value();
    // A coloured result, or any byte added or lost around the probe, means texts do not show as
    // they are.
    return !coloured && shown == kProbe;
}
constexpr double kFittedPadding = 2;
constexpr double kMaxColumnWidth = 255;

}  // namespace

ShownValues::ShownValues(const Stylesheet* sheet) : sheet_(sheet) {
    // Every style's two codes at most, and the default's: no reallocation.
    formats_.reserve(sheet ? 2 * sheet->styles.size() + 3 : 1);
    const std::string_view datetime = sheet ? std::string_view(sheet->datetime_format) : kDefaultDateTime;
    const auto shown = [&](std::string_view where, const Style* style, std::size_t index) {
        const std::string_view code = style ? std::string_view(style->number_format) : kGeneral;
        const NumberFormat* number = compiled(where, code);
        // A style in General shows date-times in the stylesheet's date-time format; any other code
        // shows them in its own, through the same compiled entry.
        return Shown{style, number, compiled(where, code == kGeneral ? datetime : code), index,
                     shows_texts_plainly(*number)};
    };
    // With n styles at most 2n + 2 codes are stored; without a sheet only kDefaultDateTime is,
    // which the reserve of 1 covers.
    default_ = shown("the default style", sheet ? &sheet->default_style : nullptr, kDefault);
    if (!sheet) return;
    styles_.reserve(sheet->styles.size());
    for (std::size_t i = 0; i < sheet->styles.size(); ++i) {
        const auto& [name, style] = sheet->styles[i];
        styles_.push_back(shown("style '" + name + "'", &style, i));
    }
}

const NumberFormat* ShownValues::compiled(std::string_view where, std::string_view code) {
    if (code == kGeneral) return &NumberFormat::general();
    const auto same = std::find_if(formats_.begin(), formats_.end(),
                                   [&](const NumberFormat& format) { return format.code() == code; });
    if (same != formats_.end()) return &*same;
    Result<NumberFormat> format = NumberFormat::parse(code);
    if (!format) throw Unwritable(std::string(where) + ": the number format '" + std::string(code) + "' does not read: " + format.error());
    return &formats_.emplace_back(std::move(*format));
}

const ShownValues::Shown& ShownValues::of(std::optional<std::string_view> style) const {
    if (!style || !sheet_) return default_;
    const auto& styles = sheet_->styles;
    const auto found = std::lower_bound(styles.begin(), styles.end(), *style,
                                        [](const auto& entry, std::string_view name) { return entry.first < name; });
    return found != styles.end() && found->first == *style ? styles_[static_cast<std::size_t>(found - styles.begin())]
                                                           : default_;
}

double shown_width(std::string_view text, const Style* style) {
    std::size_t characters = 0;
    // UTF-8 continuation bytes (10xxxxxx) are not counted, so each code point counts once: "é" in
    // two bytes is 1.
    for (const char c : text) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    if (!style) return static_cast<double>(characters);
    const double weight = style->font.bold ? 1.1 : 1.0;
    // Ten characters at 22 pt bold: 10 × 22 / 11 × 1.1 = 22.
    return static_cast<double>(characters) * style->font.size / kDefaultFontSize * weight;
}

// 20 becomes 22; anything over 253 is held at 255.
double fitted_width(double widest) { return std::min(kMaxColumnWidth, widest + kFittedPadding); }

}  // namespace tabrix::look
