/*
 * Parses A1-style references into row and column numbers; a range is split at its first colon and
 * each side is parsed as one cell.
 */
#include "core/files/xlsx/cell_reference.hpp"

namespace tabrix::xlsx {
namespace {

// More digits or letters than this cannot be a reference to anything.
constexpr std::size_t kMostLetters = 4;
constexpr std::size_t kMostDigits = 12;

}  // namespace

std::optional<CellReference> read_cell_reference(std::string_view text) {
    std::size_t i = 0;
    const std::size_t size = text.size();
    if (i < size && text[i] == '$') ++i;
    CellReference out;
    const std::size_t letters = i;
    while (i < size) {
        // OR-ing 0x20 folds upper case onto lower, and only ASCII letters land in a..z, so any
        // other character ends the letters.
        const char c = static_cast<char>(text[i] | 0x20);
        if (c < 'a' || c > 'z') break;
        // Letters count in base 26 from 1: "AB" is 1*26+2 = 28.
        out.column = out.column * 26 + static_cast<std::uint64_t>(c - 'a' + 1);
        ++i;
    }
    if (i == letters || i - letters > kMostLetters) return std::nullopt;
    if (i < size && text[i] == '$') ++i;
    const std::size_t digits = i;
    while (i < size && text[i] >= '0' && text[i] <= '9') {
        out.row = out.row * 10 + static_cast<std::uint64_t>(text[i] - '0');
        ++i;
    }
    // The digits must reach the end of the text and row 0 is refused, so "B0" and "B3x" both give
    // nullopt.
    if (i == digits || i - digits > kMostDigits || i != size || out.row == 0) return std::nullopt;
    return out;
}

std::optional<RangeReference> read_range_reference(std::string_view text) {
    const std::size_t colon = text.find(':');
    const auto first = read_cell_reference(text.substr(0, colon));
    if (!first) return std::nullopt;
    // Without a colon, the one cell stands as both corners.
    if (colon == std::string_view::npos) return RangeReference{*first, *first};
    const auto last = read_cell_reference(text.substr(colon + 1));
    if (!last) return std::nullopt;
    return RangeReference{*first, *last};
}

}  // namespace tabrix::xlsx
