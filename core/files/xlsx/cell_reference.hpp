#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tabrix::xlsx {

// A reference as a workbook's parts write it ("B3", "$B$3"), read as
// numbers wide enough to tell one outside the model's range.
struct CellReference {
    std::uint64_t row = 0;
    std::uint64_t column = 0;
};

// The whole text as one reference, or nullopt; letters of either case.
std::optional<CellReference> read_cell_reference(std::string_view text);

// A range "A1:C4", or one cell "B2" as a range of one.
struct RangeReference {
    CellReference first;
    CellReference last;
};
std::optional<RangeReference> read_range_reference(std::string_view text);

}  // namespace tabrix::xlsx
