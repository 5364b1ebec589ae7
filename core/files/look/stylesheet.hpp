#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tabrix::look {

// The look of a report as the writers take it: styles by name and sheet
// settings by sheet name, every field resolved already (a style's unset
// fields from the default style, a sheet's from the settings for all
// sheets), checked before it gets here (colours, ranges, number format
// codes). It is made once per write, before the walk, from the package's
// Stylesheet (bindings/files/stylesheet.cpp); a writer given none writes as
// it always has. Nothing here is escaped: each writer escapes what it writes.

// 0xRRGGBB, or none.
using Colour = std::optional<std::uint32_t>;

enum class BorderKind : std::uint8_t { none, thin, medium, thick, dashed, dotted, double_line };
enum class Horizontal : std::uint8_t { none, general, left, center, right, fill, justify };
enum class Vertical : std::uint8_t { none, top, center, bottom };

struct BorderSide {
    BorderKind kind = BorderKind::none;
    Colour colour;

    friend bool operator==(const BorderSide&, const BorderSide&) = default;
};

struct Font {
    std::string family = "Calibri";
    double size = 11;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    Colour colour;

    friend bool operator==(const Font&, const Font&) = default;
};

struct Borders {
    BorderSide left, right, top, bottom;

    friend bool operator==(const Borders&, const Borders&) = default;
};

struct Alignment {
    Horizontal horizontal = Horizontal::none;
    Vertical vertical = Vertical::none;
    bool wrap = false;
    std::uint8_t indent = 0;

    bool is_default() const { return *this == Alignment{}; }
    friend bool operator==(const Alignment&, const Alignment&) = default;
};

struct Style {
    std::string number_format = "General";  // an Excel format code
    Font font;
    Colour fill;  // solid
    Borders borders;
    Alignment alignment;
    // A cell with this style whose text is a URL (http, https, mailto) or a
    // reference into the book (Summary!A1) is a link.
    bool link = false;
};

struct CellRange {
    std::uint32_t first_row = 0;
    std::uint32_t first_column = 0;
    std::uint32_t last_row = 0;
    std::uint32_t last_column = 0;
};

enum class Orientation : std::uint8_t { unset, portrait, landscape };
enum class Filter : std::uint8_t { none, header, range };

struct Margins {
    double left = 0.7, right = 0.7, top = 0.75, bottom = 0.75;
};

struct SheetLook {
    std::uint32_t freeze_rows = 0;
    std::uint32_t freeze_columns = 0;
    // `header`: the header row (the last frozen row, or the first row that
    // holds cells) and the rows under it, from its first cell to its last.
    Filter filter = Filter::none;
    CellRange filter_range;  // for Filter::range
    bool autofit = false;    // widths set on the sheet win
    Orientation orientation = Orientation::unset;
    // Fit to so many pages wide and tall (0: as many as it takes), or not at all.
    std::optional<std::pair<std::uint32_t, std::uint32_t>> fit_pages;
    std::uint32_t repeat_first_row = 0;  // rows printed on every page; 0 for none
    std::uint32_t repeat_last_row = 0;
    std::uint32_t paper_size = 0;  // the spreadsheet's paper code; 0 unset
    std::optional<Margins> margins;
    bool gridlines = true;
    Colour tab_colour;
    std::uint32_t zoom = 0;  // per cent; 0 unset

    bool has_print_setup() const { return orientation != Orientation::unset || paper_size != 0 || fit_pages; }
};

struct Stylesheet {
    Style default_style;
    std::string datetime_format = "yyyy-mm-dd hh:mm:ss";
    std::vector<std::pair<std::string, Style>> styles;  // sorted by name
    SheetLook default_sheet;
    std::vector<std::pair<std::string, SheetLook>> sheets;  // sorted by sheet name

    // The style of a name, or none when the stylesheet does not define it;
    // and its position in `styles`.
    const Style* style(std::string_view name) const;
    std::optional<std::size_t> style_index(std::string_view name) const;
    const SheetLook& sheet(std::string_view name) const;
    // Whether any style makes links, so that writers look for them.
    bool has_links() const;
};

}  // namespace tabrix::look
