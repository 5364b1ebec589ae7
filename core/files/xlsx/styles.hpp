#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/unordered/unordered_flat_map.hpp>

#include "core/files/look/stylesheet.hpp"
#include "core/files/xlsx/names.hpp"

namespace tabrix::xlsx {

// The cell styles of a book: a cell's style text names a cell style, made in
// the order the texts are first met. Each style gets two cell formats, one
// for plain values and one with the date-time number format; the built-in
// "Normal" (which the empty text and any casing of "Normal" also name) has
// formats 0 and 1. With a stylesheet, each style takes the look the
// stylesheet gives its text (Normal and texts it does not define take the
// default style); without, every style looks like Normal.
class Styles {
public:
    explicit Styles(const look::Stylesheet* look = nullptr);

    // Makes a style for `text` unless it has one.
    void add(std::string_view text);
    // The cell format of a cell with the style `text` (added before).
    std::uint32_t format(std::string_view text, bool datetime) const {
        const auto found = index_.find(text);
        const std::uint32_t style = found == index_.end() ? 0 : found->second;
        return 2 * style + (datetime ? 1 : 0);
    }
    static std::uint32_t format(bool datetime) { return datetime ? 1 : 0; }

    // xl/styles.xml
    std::string part() const;

private:
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
    };

    boost::unordered_flat_map<std::string, std::uint32_t, TextHash, std::equal_to<>> index_;
    UniqueNames unique_;
    std::vector<std::string> names_;  // as written, by style index; 0 is "Normal"
    const look::Stylesheet* look_;
    std::vector<const look::Style*> looks_;  // by style index, with a stylesheet
};

}  // namespace tabrix::xlsx
