#pragma once

#include "bindings/frame/object.hpp"
#include "bindings/frame/result.hpp"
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

// What the attributes of Cell and ReadableCell read. The coordinate and the
// value are peeked at with no lock: the attributes run under the interpreter
// lock, with which every change to a cell is made (see
// Sheet::peek_cell); the rarer fields take the cell's own lock.
namespace cell_read {
inline Coordinate at(const Cell& cell) {
    return cell.peek([](Coordinate coordinate, const CellValue&) { return coordinate; });
}
inline Row row(const Cell& cell) { return at(cell).row; }
inline Col column(const Cell& cell) { return at(cell).column; }
inline std::string letter(const Cell& cell) { return get_letter_coordinate(at(cell).row, at(cell).column); }
// The text form, written straight into a new str.
inline PyObject* value(const Cell& cell) {
    return cell.peek([](Coordinate, const CellValue& value) {
        if (value.kind() == ValueKind::text) {
            const std::string_view text = value.as_text();
            const char* storage = value.inline_storage();
            if (storage == nullptr) return to_python(text);
            return utf8_text(storage, text.size(), is_ascii_in_storage(storage, text.size()));
        }
        // Numbers, booleans and date-times are written in ASCII: no check.
        return value.with_text_form([](std::string_view text) { return ascii_text(text.data(), text.size()); });
    });
}
inline std::optional<std::string> formula(const Cell& cell) { return cell.formula(); }
inline std::optional<std::string> style(const Cell& cell) { return cell.style_id(); }
inline std::string data_type(const Cell& cell) { return cell.data_type(); }
inline bool is_formula(const Cell& cell) { return cell.is_formula(); }
template <ValueKind Kind>
bool is(const Cell& cell) {
    return cell.peek([](Coordinate, const CellValue& value) { return value.kind() == Kind; });
}
// "Cell, Coords: Coordinate { row: 3, column: 2 }"
template <class Class>
std::string coords(const Cell& cell) {
    return std::string(Class::name) + ", Coords: " + display(cell.coordinate());
}
}  // namespace cell_read

}  // namespace tabrix::py
