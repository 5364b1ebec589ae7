#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tabrix::xlsx {

// What a cell's style index (its `s`) tells the reader: whether its number
// format shows a date or time, and the name of its cell style. The look
// itself (fonts, fills, borders) is not read.
class CellFormats {
public:
    CellFormats() = default;
    // From xl/styles.xml.
    CellFormats(std::string_view text, std::string_view part);

    bool is_date(std::uint32_t format) const { return format < formats_.size() && formats_[format].date; }
    // The cell style's name, or an empty view for the built-in "Normal" and
    // for formats with none.
    std::string_view style_name(std::uint32_t format) const {
        if (format >= formats_.size() || formats_[format].style < 0) return {};
        return names_[static_cast<std::size_t>(formats_[format].style)];
    }

private:
    struct Format {
        bool date = false;
        std::int32_t style = -1;  // into names_
    };
    std::vector<Format> formats_;
    std::vector<std::string> names_;
};

}  // namespace tabrix::xlsx
