/*
 * Decides date formats with the number format engine's own parser, so both read codes alike.
 */
#include "core/files/xlsx/date_formats.hpp"

#include "core/text/number_format.hpp"

namespace tabrix::xlsx {

bool is_date_format(std::uint32_t id, std::string_view code) {
    if (code.empty()) code = builtin_number_format(id);
    Result<NumberFormat> format = NumberFormat::parse(code);
    return format && format->is_date();
}

}  // namespace tabrix::xlsx
