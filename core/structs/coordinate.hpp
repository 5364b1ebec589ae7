#pragma once

#include <compare>
#include <cstdint>
#include <string>

namespace tabrix {

using Row = std::uint32_t;
using Col = std::uint16_t;

struct Coordinate {
    Row row = 0;
    Col column = 0;

    // Sheet order: by row, then column.
    auto operator<=>(const Coordinate&) const = default;
};

// 'Coordinate { row: 3, column: 2 }'
std::string display(const Coordinate& coordinate);

}  // namespace tabrix
