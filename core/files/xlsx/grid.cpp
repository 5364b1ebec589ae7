/*
 * Formats a cell's row and column as readable text for messages.
 */
#include "core/files/xlsx/grid.hpp"

namespace tabrix::xlsx {

std::string place(Row row, Col column) {
    return "row " + std::to_string(row) + ", column " + std::to_string(column);
}

}  // namespace tabrix::xlsx
