#pragma once

#include "bindings/frame/object.hpp"
#include "core/structs/cell.hpp"
#include "core/structs/sheet.hpp"
#include "core/utils.hpp"

namespace tabrix::py {

struct CellClass {
    using Payload = Shared<Cell>;
    static constexpr const char* name = "Cell";
    static inline PyTypeObject* type = nullptr;
};

struct CommentClass {
    using Payload = Shared<Comment>;
    static constexpr const char* name = "Comment";
    static inline PyTypeObject* type = nullptr;
};

struct ReadableCellClass {
    using Payload = Shared<Cell>;
    static constexpr const char* name = "ReadableCell";
    static inline PyTypeObject* type = nullptr;
};

// What the attributes of Cell and ReadableCell read, each under the cell's
// own lock.
namespace cell_read {
inline Row row(const Cell& cell) { return cell.coordinate().row; }
inline Col column(const Cell& cell) { return cell.coordinate().column; }
inline std::string letter(const Cell& cell) {
    const Coordinate at = cell.coordinate();
    return get_letter_coordinate(at.row, at.column);
}
inline std::string value(const Cell& cell) { return cell.text_form(); }
inline std::optional<std::string> formula(const Cell& cell) { return cell.formula(); }
inline std::optional<std::string> style(const Cell& cell) { return cell.style_id(); }
inline std::string data_type(const Cell& cell) { return cell.data_type(); }
inline bool is_formula(const Cell& cell) { return cell.is_formula(); }
template <ValueKind Kind>
bool is(const Cell& cell) {
    return cell.kind() == Kind;
}
// "Cell, Coords: Coordinate { row: 3, column: 2 }"
template <class Class>
std::string coords(const Cell& cell) {
    return std::string(Class::name) + ", Coords: " + display(cell.coordinate());
}
}  // namespace cell_read

}  // namespace tabrix::py
