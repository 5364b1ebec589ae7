/*
 * Looks styles and sheet settings up by name in the stylesheet's vectors, which must be sorted by
 * name for the binary search in by_name. A sheet without settings of its own gets default_sheet,
 * and a style name without an entry gets none.
 */
#include "core/files/look/stylesheet.hpp"

#include <algorithm>

namespace tabrix::look {
namespace {

template <class Entry>
const Entry* by_name(const std::vector<Entry>& entries, std::string_view name) {
    const auto found = std::lower_bound(entries.begin(), entries.end(), name,
                                        [](const Entry& entry, std::string_view key) { return entry.first < key; });
    // lower_bound finds only where the name would go, so an exact match is checked too.
    return found != entries.end() && found->first == name ? &*found : nullptr;
}

}  // namespace

const Style* Stylesheet::style(std::string_view name) const {
    const auto* entry = by_name(styles, name);
    return entry ? &entry->second : nullptr;
}

std::optional<std::size_t> Stylesheet::style_index(std::string_view name) const {
    const auto* entry = by_name(styles, name);
    return entry ? std::optional<std::size_t>(static_cast<std::size_t>(entry - styles.data())) : std::nullopt;
}

const SheetLook& Stylesheet::sheet(std::string_view name) const {
    const auto* entry = by_name(sheets, name);
    return entry ? entry->second : default_sheet;
}

bool Stylesheet::has_links() const {
    return default_style.link ||
           std::any_of(styles.begin(), styles.end(), [](const auto& entry) { return entry.second.link; });
}

}  // namespace tabrix::look
