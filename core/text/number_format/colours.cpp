/*
 * Maps format colour names and palette numbers to RGB values from one 56-entry palette.
 * named_colour matches a name in any letter case and returns it in its shown spelling;
 * palette_colour takes a 1-based number and returns no name.
 */
#include "core/text/number_format/colours.hpp"

#include <array>
#include <cstdint>

#include "core/utils.hpp"

namespace tabrix::number_format {
namespace {

// Excel's default palette, [Color1] to [Color56].
constexpr std::array<std::uint32_t, 56> kPalette = {
    0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF, 0x800000, 0x008000,
    0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080, 0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF,
    0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF, 0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000,
    0x008080, 0x0000FF, 0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99, 0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99,
    0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699, 0x969696, 0x003366, 0x339966,
    0x003300, 0x333300, 0x993300, 0x993366, 0x333399, 0x333333,
};

// The names of the first eight palette entries, as shown and in capitals.
constexpr std::array<std::string_view, 8> kNames = {"Black", "White", "Red",     "Green",
                                                    "Blue",  "Yellow", "Magenta", "Cyan"};
// kNames, kCapitals and the first eight palette entries share one index, so their orders must
// match.
constexpr std::array<std::string_view, 8> kCapitals = {"BLACK", "WHITE", "RED",     "GREEN",
                                                       "BLUE",  "YELLOW", "MAGENTA", "CYAN"};

}  // namespace

// Each name is compared against the capitalised spelling, and the shown spelling at the same index
// is returned.
std::optional<FormatColour> named_colour(std::string_view name) {
    for (std::size_t i = 0; i < kNames.size(); ++i) {
        if (upper_equals(name, kCapitals[i])) return FormatColour{kPalette[i], kNames[i]};
    }
    return std::nullopt;
}

std::optional<FormatColour> palette_colour(unsigned number) {
    // 1-based: [Color3] reads entry 2; 0 and anything above 56 give nullopt.
    if (number < 1 || number > kPalette.size()) return std::nullopt;
    return FormatColour{kPalette[number - 1], {}};
}

}  // namespace tabrix::number_format
