#include "core/files/xlsx/date_formats.hpp"

namespace tabrix::xlsx {

bool is_date_format(std::uint32_t id, std::string_view code) {
    if ((id >= 14 && id <= 22) || (id >= 45 && id <= 47)) return true;
    for (std::size_t i = 0; i < code.size(); ++i) {
        switch (code[i]) {
            case '"': {
                const std::size_t end = code.find('"', i + 1);
                if (end == std::string_view::npos) return false;
                i = end;
                break;
            }
            case '[': {
                const std::size_t end = code.find(']', i + 1);
                if (end == std::string_view::npos) return false;
                i = end;
                break;
            }
            case '\\':
            case '_':
            case '*': ++i; break;  // the next character is shown, or fills
            case 'd': case 'D': case 'm': case 'M': case 'y': case 'Y':
            case 'h': case 'H': case 's': case 'S': return true;
            default: break;
        }
    }
    return false;
}

}  // namespace tabrix::xlsx
