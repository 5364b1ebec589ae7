#pragma once

#include <cstdint>
#include <string>

namespace tabrix {

using Row = std::uint32_t;
using Col = std::uint16_t;

struct Coordinate {
    Row row = 0;
    Col column = 0;

    bool operator==(const Coordinate&) const = default;

    // One integer per coordinate; its natural order is the sheet order
    // (row, then column).
    std::uint64_t key() const { return (std::uint64_t{row} << 16) | column; }
    static Coordinate from_key(std::uint64_t key) {
        return {static_cast<Row>(key >> 16), static_cast<Col>(key & 0xFFFF)};
    }
};

// 'Coordinate { row: 3, column: 2 }'
std::string display(const Coordinate& coordinate);

}  // namespace tabrix
