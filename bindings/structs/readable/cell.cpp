/*
 * Defines the Python type tabrix.readable.ReadableCell: a type with no variable-size part whose
 * attributes are read-only and each served by one cell_read function through peek_getter, with a
 * repr built from cell_read::coords, built from the spec by create_readable_cell_type.
 */
#include "bindings/frame/members.hpp"
#include "bindings/structs/cell.hpp"
#include "bindings/structs/classes.hpp"

namespace tabrix::py {
namespace {

// One getter per reading function, chosen at compile time by the template argument, so each table
// entry below needs only the function's name.
template <auto Read>
constexpr auto cell_getter = peek_getter<ReadableCellClass, Read>;

// Every setter is null, so assigning any of these attributes raises AttributeError; the all-null
// entry ends the table, as CPython requires.
PyGetSetDef readable_cell_attributes[] = {
    {"row", cell_getter<cell_read::row>, nullptr, nullptr, nullptr},
    {"column", cell_getter<cell_read::column>, nullptr, nullptr, nullptr},
    {"letter", cell_getter<cell_read::letter>, nullptr, nullptr, nullptr},
    {"value", cell_getter<cell_read::value>, nullptr, nullptr, nullptr},
    {"formula", cell_getter<cell_read::formula>, nullptr, nullptr, nullptr},
    {"style", cell_getter<cell_read::style>, nullptr, nullptr, nullptr},
    {"data_type", cell_getter<cell_read::data_type>, nullptr, nullptr, nullptr},
    {"is_formula", cell_getter<cell_read::is_formula>, nullptr, nullptr, nullptr},
    {"is_value_bool", cell_getter<cell_read::is<ValueKind::boolean>>, nullptr, nullptr, nullptr},
    {"is_value_numeric", cell_getter<cell_read::is<ValueKind::number>>, nullptr, nullptr, nullptr},
    {"is_value_integer", cell_getter<cell_read::is<ValueKind::integer>>, nullptr, nullptr, nullptr},
    {"is_value_datetime", cell_getter<cell_read::is<ValueKind::datetime>>, nullptr, nullptr, nullptr},
    {"is_value_empty", cell_getter<cell_read::is<ValueKind::empty>>, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// The zero entry ends the slot list.
PyType_Slot readable_cell_slots[] = {
    {Py_tp_new, reinterpret_cast<void*>(no_constructor<ReadableCellClass>)},
    {Py_tp_dealloc, reinterpret_cast<void*>(dealloc<ReadableCellClass>)},
    {Py_tp_repr, reinterpret_cast<void*>(repr<ReadableCellClass, cell_read::coords<ReadableCellClass>>)},
    {Py_tp_getset, readable_cell_attributes},
    {0, nullptr},
};

// Item size 0; IMMUTABLETYPE stops Python code from setting or deleting attributes on the type
// itself.
PyType_Spec readable_cell_spec = {"tabrix.readable.ReadableCell", sizeof(Object<ReadableCellClass>), 0,
                                  Py_TPFLAGS_DEFAULT | Py_TPFLAGS_IMMUTABLETYPE, readable_cell_slots};

}  // namespace

PyTypeObject* create_readable_cell_type() { return create_type<ReadableCellClass>(readable_cell_spec); }

}  // namespace tabrix::py
