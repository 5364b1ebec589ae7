#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/structs/document_walk.hpp"

namespace tabrix::xlsx {

enum class SheetState { visible, hidden, very_hidden };

// "hidden" and "veryHidden" in any letter case; any other text is visible.
SheetState state_of(std::string_view sheet_state);

// A comment as the file holds it: one a cell. Comments the model files
// under one coordinate are joined, their texts on separate lines, under the
// first one's author.
struct PlacedComment {
    Coordinate at;
    std::string author;
    std::string text;
};

// What is settled about a sheet before its cells are written, read under its
// lock: merged ranges with their corners in order, one-cell and repeated ones
// left out; comments. Throws Unwritable for a range or comment outside the
// grid and for ranges that overlap.
struct SheetPlan {
    explicit SheetPlan(const Sheet::Walk& sheet);

    std::vector<MergedRange> merges;
    std::vector<PlacedComment> comments;
};

}  // namespace tabrix::xlsx
