#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/unordered/unordered_flat_map.hpp>

#include "core/files/look/shown_values.hpp"
#include "core/files/look/stylesheet.hpp"
#include "core/structs/document_walk.hpp"

namespace tabrix {

// What a stylesheet makes of a page of HTML (html.hpp), settled before a
// byte is written: the widths of fitted columns and the cells that links
// lead to, found in one pass over the cells of each sheet that has fitted
// columns, and of every sheet when a style makes links. Without either the
// pass is left out: it costs about a quarter of writing the page.
//
// Sheets are anchored by position: the section of the first is "sheet-1",
// a cell a link leads to "sheet-1-B3".

struct StyledSheet {
    const look::SheetLook* look = nullptr;
    std::vector<double> widest;       // by column number, in characters; empty unless fitted
    std::vector<Coordinate> targets;  // the cells that links in the page lead to, in sheet order
};

class StyledPage {
public:
    StyledPage(const look::Stylesheet& stylesheet, std::vector<const Sheet::Walk*> sheets);

    const look::Stylesheet& stylesheet() const { return stylesheet_; }
    const look::ShownValues& shown() const { return shown_; }
    // The style a cell's style name takes: its place in the stylesheet's
    // styles, or none for the default style; and the style itself.
    std::optional<std::size_t> style_index(std::optional<std::string_view> name) const {
        if (!name) return std::nullopt;
        const auto found = style_indexes_.find(*name);
        return found != style_indexes_.end() ? std::optional<std::size_t>(found->second) : std::nullopt;
    }
    const look::Style& style(std::optional<std::size_t> index) const {
        return index ? stylesheet_.styles[*index].second : stylesheet_.default_style;
    }
    const StyledSheet& sheet(std::size_t index) const { return sheets_[index]; }

    // The link of a cell's text in a link style: appends its href and tells
    // whether it leads out of the page; none when the text stays text.
    std::optional<bool> append_link(std::string& out, std::string_view text) const;

private:
    // Where a reference into the book leads: a sheet of the page and a cell.
    struct Place {
        std::size_t sheet;
        Coordinate cell;
    };
    std::optional<Place> place_of(std::string_view text) const;
    void survey(std::size_t index, std::vector<std::string>& references);

    const look::Stylesheet& stylesheet_;
    // Every cell asks for its style: a hash of the names, not a search.
    boost::unordered_flat_map<std::string_view, std::size_t> style_indexes_;
    look::ShownValues shown_;
    std::vector<const Sheet::Walk*> walks_;
    std::vector<StyledSheet> sheets_;
};

void append_sheet_anchor(std::string& out, std::size_t index);
void append_cell_anchor(std::string& out, std::size_t index, Coordinate cell);

}  // namespace tabrix
