#include "core/text/number_format.hpp"

#include <array>

namespace tabrix {
namespace {

// Excel's built-in formats as the en-US locale shows them; the ids that are
// left to other locales (5-8, 23-36, 41-44) are empty.
constexpr std::array<std::string_view, kBuiltinNumberFormats> kBuiltin = {
    "General",                 // 0
    "0",                       // 1
    "0.00",                    // 2
    "#,##0",                   // 3
    "#,##0.00",                // 4
    "", "", "", "",            // 5-8
    "0%",                      // 9
    "0.00%",                   // 10
    "0.00E+00",                // 11
    "# ?/?",                   // 12
    "# ?\?/??",                // 13 (escaped: not a trigraph)
    "mm-dd-yy",                // 14
    "d-mmm-yy",                // 15
    "d-mmm",                   // 16
    "mmm-yy",                  // 17
    "h:mm AM/PM",              // 18
    "h:mm:ss AM/PM",           // 19
    "h:mm",                    // 20
    "h:mm:ss",                 // 21
    "m/d/yy h:mm",             // 22
    "", "", "", "", "", "", "", "", "", "", "", "", "", "",  // 23-36
    "#,##0 ;(#,##0)",          // 37
    "#,##0 ;[Red](#,##0)",     // 38
    "#,##0.00;(#,##0.00)",     // 39
    "#,##0.00;[Red](#,##0.00)",  // 40
    "", "", "", "",            // 41-44
    "mm:ss",                   // 45
    "[h]:mm:ss",               // 46
    "mmss.0",                  // 47
    "##0.0E+0",                // 48
    "@",                       // 49
};

}  // namespace

std::string_view builtin_number_format(unsigned id) { return id < kBuiltin.size() ? kBuiltin[id] : std::string_view(); }

std::optional<unsigned> builtin_number_format_id(std::string_view code) {
    if (code.empty()) return std::nullopt;
    for (unsigned id = 0; id < kBuiltin.size(); ++id) {
        if (kBuiltin[id] == code) return id;
    }
    return std::nullopt;
}

}  // namespace tabrix
