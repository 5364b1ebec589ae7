#include "core/files/look/shown_values.hpp"

#include "core/structs/cell.hpp"

namespace tabrix::look {
namespace {

NumberFormat compiled(const std::string& code) {
    Result<NumberFormat> format = NumberFormat::parse(code);
    return format ? std::move(*format) : NumberFormat::general();
}

}  // namespace

ShownValues::Formats ShownValues::formats_of(const Style& style, const NumberFormat& datetime) {
    NumberFormat plain = compiled(style.number_format);
    const bool general = style.number_format == "General";
    return {plain, general ? datetime : plain};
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

}  // namespace tabrix::look
