/*
 * Refuses, with a message naming the sheet, its span and the limit, any shown rectangle larger
 * than the caller's cell limit.
 */
#include "core/files/shown_area.hpp"

#include <string>

#include "core/errors.hpp"
#include "core/utils.hpp"

namespace tabrix {

void check_shown_area(std::string_view sheet, Row rows, Col columns, std::uint64_t max_cells) {
    // Widened before multiplying so that the product cannot wrap: 1048576 rows by 16384 columns
    // gives 17179869184.
    const std::uint64_t cells = std::uint64_t{rows} * columns;
    if (cells <= max_cells) return;
    throw Unwritable("the sheet '" + std::string(sheet) + "' spans A1:" + get_letter_coordinate(rows, columns) + ", " +
                     std::to_string(cells) + " cells, more than max_cells=" + std::to_string(max_cells) +
                     " allows; pass a larger max_cells, or None for no limit");
}

}  // namespace tabrix
