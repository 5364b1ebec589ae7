#include "core/text/number_format.hpp"

#include <array>

namespace tabrix {
namespace {

// Excel's built-in formats as Excel shows them in the en-US locale. The ids
// whose look depends on the locale (currencies 5-8 and 41-44, Asian dates
// 23-36) are empty.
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
    "m/d/yyyy",                // 14: the system's short date
    "d-mmm-yy",                // 15
    "d-mmm",                   // 16
    "mmm-yy",                  // 17
    "h:mm AM/PM",              // 18
    "h:mm:ss AM/PM",           // 19
    "h:mm",                    // 20
    "h:mm:ss",                 // 21
    "m/d/yyyy h:mm",           // 22: the short date and a time
    "", "", "", "", "", "", "", "", "", "", "", "", "", "",  // 23-36
    "#,##0_);(#,##0)",             // 37
    "#,##0_);[Red](#,##0)",        // 38
    "#,##0.00_);(#,##0.00)",       // 39
    "#,##0.00_);[Red](#,##0.00)",  // 40
    "", "", "", "",            // 41-44
    "mm:ss",                   // 45
    "[h]:mm:ss",               // 46
    "mm:ss.0",                 // 47 (written "mmss.0" in the file format's own table)
    "##0.0E+0",                // 48
    "@",                       // 49
};

// Shown in the reader's own short date form, which is m/d/yyyy only in en-US.
constexpr unsigned kShortDate = 14;
constexpr unsigned kShortDateTime = 22;

}  // namespace

std::string_view builtin_number_format(unsigned id) { return id < kBuiltin.size() ? kBuiltin[id] : std::string_view(); }

std::optional<unsigned> builtin_number_format_id(std::string_view code) {
    if (code.empty()) return std::nullopt;
    for (unsigned id = 0; id < kBuiltin.size(); ++id) {
        if (kBuiltin[id] == code && id != kShortDate && id != kShortDateTime) return id;
    }
    return std::nullopt;
}

}  // namespace tabrix
