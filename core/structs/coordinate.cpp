/*
 * Renders a coordinate as readable text, naming its row and then its column.
 */
#include "core/structs/coordinate.hpp"

namespace tabrix {

std::string display(const Coordinate& coordinate) {
    std::string text = "Coordinate { row: ";
    text += std::to_string(coordinate.row);
    text += ", column: ";
    text += std::to_string(coordinate.column);
    text += " }";
    return text;
}

}  // namespace tabrix
