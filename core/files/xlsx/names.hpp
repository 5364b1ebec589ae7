#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <boost/unordered/unordered_flat_map.hpp>
#include <boost/unordered/unordered_flat_set.hpp>

namespace tabrix::xlsx {

// Sheet names as a spreadsheet takes them, made from the sheets' own names in
// book order, one for one, never dropping a sheet:
//  1. each of []:*?/\ and each control character becomes '_';
//  2. the text is cut to 31 UTF-16 units, never inside a character;
//  3. an apostrophe at either end becomes '_';
//  4. an empty name becomes "Sheet<position>" (from 1);
//  5. a name equal to one before it, or to the reserved "History", ignoring
//     letter case, gets " (2)", " (3)", ... (the first free one), its text
//     cut so that the whole stays within 31 units.
std::vector<std::string> sheet_names(const std::vector<std::string_view>& names);

// Makes names unique ignoring letter case, in order: a name taken already
// (or reserved) gets " (2)", " (3)", ... as in rule 5, within `limit` UTF-16 units.
class UniqueNames {
public:
    explicit UniqueNames(std::size_t limit, std::vector<std::string_view> reserved = {});
    std::string take(std::string_view name);

private:
    bool taken(std::string_view name) const;

    std::size_t limit_;
    boost::unordered_flat_set<std::string> folded_;  // every name taken, case folded
    // The number to try first for a name given again: those below it are
    // taken, and names are never given back.
    boost::unordered_flat_map<std::string, unsigned> next_number_;
};

// `text` cut to at most `limit` UTF-16 units, at a character boundary.
std::string_view cut_to_units(std::string_view text, std::size_t limit);

}  // namespace tabrix::xlsx
