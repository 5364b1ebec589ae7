/*
 * Builds the CSS that a stylesheet adds to a page. append_styled_rules writes the fixed rules of a
 * styled page, then one sticky rule per frozen column position, then a rule for the default style
 * and one for each named style. A Declarations object fills each rule. Declarations writes every
 * property for the default and, when given a base, only the properties that differ from it,
 * joining them with semicolons through begin.
 */
#include "core/files/html_css.hpp"

#include <cmath>
#include <string_view>

#include "core/files/html_text.hpp"
#include "core/text/numbers.hpp"

namespace tabrix {
namespace {

constexpr std::string_view kStyledRules =
    "<style>\n"
    ".sheets{margin-bottom:16px}\n.sheets a{margin-right:12px}\n"
    ".sheet td{border:0 none;background-color:#fff}\n"
    ".sheet.grid tr{border-bottom:1px solid #d0d0d0}\n"
    ".sheet.grid col{border-right:1px solid #d0d0d0}\n"
    ".sheet.fr thead{position:sticky;top:0;z-index:2}\n"
    ".sheet.fc tr>th:first-child{position:sticky;left:0;z-index:1}\n"
    ".sheet td a{color:inherit;text-decoration:inherit}\n";

// A spreadsheet's own look where a style says nothing: black text, cells
// aligned at the bottom.
constexpr std::string_view kAutomaticColour = "#000000";

// A set colour is written as CSS; an unset one takes `none`, which each caller picks: black for
// text and borders, white for fills.
void append_colour(std::string& out, const look::Colour& colour, std::string_view none) {
    if (colour) {
        append_css_colour(out, *colour);
    } else {
        out += none;
    }
}

void append_border(std::string& out, const look::BorderSide& side) {
    switch (side.kind) {
        // none returns at once so that no colour follows; every other kind breaks out to append
        // its colour.
        case look::BorderKind::none: out += "0 none"; return;
        case look::BorderKind::thin: out += "1px solid "; break;
        case look::BorderKind::medium: out += "2px solid "; break;
        case look::BorderKind::thick: out += "3px solid "; break;
        case look::BorderKind::dashed: out += "1px dashed "; break;
        case look::BorderKind::dotted: out += "1px dotted "; break;
        case look::BorderKind::double_line: out += "3px double "; break;
    }
    append_colour(out, side.colour, kAutomaticColour);
}

std::string_view text_align(look::Horizontal horizontal) {
    switch (horizontal) {
        case look::Horizontal::left:
        // fill has no CSS match and is shown as left.
        case look::Horizontal::fill: return "left";
        case look::Horizontal::center: return "center";
        case look::Horizontal::right: return "right";
        case look::Horizontal::justify: return "justify";
        case look::Horizontal::none:
        case look::Horizontal::general: break;
    }
    // none and general give an empty view, which the caller treats as no text-align, so the n
    // class's right alignment of numbers still holds.
    return {};
}

std::string_view vertical_align(look::Vertical vertical) {
    switch (vertical) {
        case look::Vertical::top: return "top";
        case look::Vertical::center: return "middle";
        case look::Vertical::none:
        case look::Vertical::bottom: break;
    }
    // none also becomes bottom, a spreadsheet's default, rather than the plain page's top.
    return "bottom";
}

std::string_view decoration(const look::Font& font) {
    if (font.underline && font.strike) return "underline line-through";
    if (font.underline) return "underline";
    return font.strike ? "line-through" : "none";
}

// The declarations of `style`: all of them for the default (`base` none),
// else those that differ from the default's.
class Declarations {
public:
    Declarations(std::string& out, const look::Style& style, const look::Style* base)
        : out_(out), style_(style), base_(base) {}

    void append() {
        const look::Font& font = style_.font;
        if (differs(&look::Style::font, &look::Font::family)) {
            begin("font-family");
            append_css_string(out_, font.family);
            out_ += ",sans-serif";
        }
        if (differs(&look::Style::font, &look::Font::size)) {
            begin("font-size");
            append_float_text(out_, font.size);
            out_ += "pt";
        }
        // For the default, a normal weight is the page's own and is skipped; against a base, any
        // change is written, so a style can undo a bold default.
        if (differs(&look::Style::font, &look::Font::bold) && (base_ || font.bold)) {
            begin("font-weight");
            out_ += font.bold ? "bold" : "normal";
        }
        if (differs(&look::Style::font, &look::Font::italic) && (base_ || font.italic)) {
            begin("font-style");
            out_ += font.italic ? "italic" : "normal";
        }
        const bool decorated = font.underline || font.strike;
        // Underline and strike share one property, so both are compared together and the pair is
        // written again when either differs.
        if ((!base_ && decorated) ||
            (base_ && (font.underline != base_->font.underline || font.strike != base_->font.strike))) {
            begin("text-decoration");
            out_ += decoration(font);
        }
        if (differs(&look::Style::font, &look::Font::colour) && (base_ || font.colour)) {
            begin("color");
            append_colour(out_, font.colour, kAutomaticColour);
        }
        // Fills are compared whole, so an unset fill against a default that has one writes white.
        if ((!base_ && style_.fill) || (base_ && style_.fill != base_->fill)) {
            begin("background-color");
            append_colour(out_, style_.fill, "#fff");
        }
        side("border-left", &look::Borders::left);
        side("border-right", &look::Borders::right);
        side("border-top", &look::Borders::top);
        side("border-bottom", &look::Borders::bottom);
        alignment();
    }

private:
    // Compares a member of a member through two pointers to members, e.g. font then size; with no
    // base every field counts as differing.
    template <class Field, class Part>
    bool differs(Field look::Style::*field, Part Field::*part) const {
        return !base_ || style_.*field.*part != base_->*field.*part;
    }

    void begin(std::string_view property) {
        // The first declaration gets no separator, so a rule body never starts with a semicolon.
        if (!first_) out_ += ';';
        first_ = false;
        out_ += property;
        out_ += ':';
    }

    void side(std::string_view property, look::BorderSide look::Borders::*which) {
        const look::BorderSide& own = style_.borders.*which;
        // The default writes only the sides that have a border; a style writes any side that
        // differs from the default's, none included, which clears a default border.
        if (base_ ? own == base_->borders.*which : own.kind == look::BorderKind::none) return;
        begin(property);
        append_border(out_, own);
    }

    void alignment() {
        const look::Alignment& own = style_.alignment;
        const look::Alignment* base = base_ ? &base_->alignment : nullptr;
        if (!text_align(own.horizontal).empty() && (!base || own.horizontal != base->horizontal)) {
            begin("text-align");
            out_ += text_align(own.horizontal);
        }
        if (!base || own.vertical != base->vertical) {
            begin("vertical-align");
            out_ += vertical_align(own.vertical);
        }
        if (!base || own.wrap != base->wrap) {
            begin("white-space");
            out_ += own.wrap ? "pre-wrap" : "pre";
        }
        if ((!base && own.indent != 0) || (base && own.indent != base->indent)) {
            begin("padding-left");
            // Each indent level adds 9px to the 4px padding: indent 2 gives 22px.
            out_ += std::to_string(4 + 9 * own.indent);
            out_ += "px";
        }
    }

    std::string& out_;
    const look::Style& style_;
    const look::Style* base_;
    bool first_ = true;
};

}  // namespace

// Example: 8.43 characters give round(59.01 + 5) = 64 px.
double column_pixels(double characters) { return std::round(characters * 7 + 5); }

void append_styled_rules(std::string& out, const look::Stylesheet& stylesheet, std::size_t frozen_columns) {
    out += kStyledRules;
    // Rules f1 to fN stick each frozen column at the offset its table sets in --fN, so one set of
    // rules serves tables of different widths.
    for (std::size_t k = 1; k <= frozen_columns; ++k) {
        const std::string number = std::to_string(k);
        out += ".sheet .f" + number + "{position:sticky;z-index:1;left:var(--f" + number + ")}\n";
    }
    // td.n is named too, so the default's text-align, when set, outranks the plain page's right
    // alignment of numbers.
    out += ".sheet td,.sheet td.n{";
    Declarations(out, stylesheet.default_style, nullptr).append();
    out += "}\n";
    for (const auto& [name, style] : stylesheet.styles) {
        out += ".sheet td.";
        append_style_class(out, name);
        out += '{';
        Declarations(out, style, &stylesheet.default_style).append();
        out += "}\n";
    }
    out += "</style>\n";
}

}  // namespace tabrix
