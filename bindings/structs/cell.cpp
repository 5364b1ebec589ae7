/*
 * Defines two Python types, tabrix.Cell and tabrix.Comment, each over a shared model object and
 * each without a public constructor, so instances come only from other bindings. Cell's attributes
 * read through the cell_read helpers. Its str setters write text, formula, style or hidden value,
 * and four methods store typed values through one shared helper. Comment exposes author and text,
 * whose setters borrow the object exclusively, plus its coordinate. Each type is built from its
 * spec by create_cell_type or create_comment_type.
 */
#include "bindings/structs/cell.hpp"

#include "bindings/frame/members.hpp"
#include "bindings/structs/classes.hpp"

namespace tabrix::py {
namespace {

// ---- Cell ----

template <auto Read>
constexpr auto cell_getter = peek_getter<CellClass, Read>;

// Each setter takes the Python value as a string_view and passes it to the Write lambda with the
// cell.
template <auto Write>
constexpr auto cell_text_setter = setter<CellClass, std::string_view, Write>;

// Setting value goes through assign_text, so a value set this way is stored as text. Typed
// numbers, integers, booleans and date-times need the set_value_* methods. The is_value_* flags
// each compare the peeked value's kind with one ValueKind.
PyGetSetDef cell_attributes[] = {
    {"row", cell_getter<cell_read::row>, nullptr, nullptr, nullptr},
    {"column", cell_getter<cell_read::column>, nullptr, nullptr, nullptr},
    {"letter", cell_getter<cell_read::letter>, nullptr, nullptr, nullptr},
    {"value", cell_getter<cell_read::value>, cell_text_setter<[](Cell& c, std::string_view v) { c.assign_text(v); }>,
     nullptr, parameter_name("value")},
    {"formula", cell_getter<cell_read::formula>,
     cell_text_setter<[](Cell& c, std::string_view v) { c.set_formula(v); }>, nullptr, parameter_name("value")},
    {"style", cell_getter<cell_read::style>,
     cell_text_setter<[](Cell& c, std::string_view v) { c.set_style_id(v); }>, nullptr, parameter_name("value")},
    {"data_type", cell_getter<cell_read::data_type>, nullptr, nullptr, nullptr},
    {"hidden_value", cell_getter<[](const Cell& c) { return c.hidden_value(); }>,
     cell_text_setter<[](Cell& c, std::string_view v) { c.set_hidden_value(v); }>, nullptr,
     parameter_name("value")},
    {"is_formula", cell_getter<cell_read::is_formula>, nullptr, nullptr, nullptr},
    {"is_value_bool", cell_getter<cell_read::is<ValueKind::boolean>>, nullptr, nullptr, nullptr},
    {"is_value_numeric", cell_getter<cell_read::is<ValueKind::number>>, nullptr, nullptr, nullptr},
    {"is_value_integer", cell_getter<cell_read::is<ValueKind::integer>>, nullptr, nullptr, nullptr},
    {"is_value_datetime", cell_getter<cell_read::is<ValueKind::datetime>>, nullptr, nullptr, nullptr},
    {"is_value_empty", cell_getter<cell_read::is<ValueKind::empty>>, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// The four typed setters share everything but the conversion and the value.
template <class T, class MakeValue>
PyObject* set_typed_value(const Signature<1>& sig, PyObject* self, PyObject* const* args, Py_ssize_t nargsf,
                          PyObject* kwnames, MakeValue make_value) {
    // call_method converts the single argument to T and hands it to the lambda. The lambda builds
    // the CellValue with make_value, stores it and returns None. Example: set_value_integer(5)
    // becomes CellValue::integer(5) in cell.set_value.
    return call_method<CellClass, T>(sig, self, args, nargsf, kwnames, [&](Cell& cell, const T& value) {
        cell.set_value(make_value(value));
        return none();
    });
}

constexpr auto set_value_number_signature = signature("Cell.set_value_number", Param{"value"});

PyObject* set_value_number(PyObject* self, PyObject* const* args, Py_ssize_t nargsf, PyObject* kwnames) {
    return set_typed_value<double>(set_value_number_signature, self, args, nargsf, kwnames, CellValue::number);
}

constexpr auto set_value_integer_signature = signature("Cell.set_value_integer", Param{"value"});

PyObject* set_value_integer(PyObject* self, PyObject* const* args, Py_ssize_t nargsf, PyObject* kwnames) {
    // The Python int is converted to std::int32_t, so the stored integer is limited to 32-bit
    // signed range.
    return set_typed_value<std::int32_t>(set_value_integer_signature, self, args, nargsf, kwnames, CellValue::integer);
}

constexpr auto set_value_bool_signature = signature("Cell.set_value_bool", Param{"value"});

PyObject* set_value_bool(PyObject* self, PyObject* const* args, Py_ssize_t nargsf, PyObject* kwnames) {
    return set_typed_value<bool>(set_value_bool_signature, self, args, nargsf, kwnames, CellValue::boolean);
}

constexpr auto set_value_datetime_signature = signature("Cell.set_value_datetime", Param{"value"});

PyObject* set_value_datetime(PyObject* self, PyObject* const* args, Py_ssize_t nargsf, PyObject* kwnames) {
    // The argument is converted to DateTime by call_method, then wrapped with CellValue::datetime.
    return set_typed_value<DateTime>(set_value_datetime_signature, self, args, nargsf, kwnames, CellValue::datetime);
}

PyMethodDef cell_methods[] = {
    fast_method<set_value_number_signature>(set_value_number),
    fast_method<set_value_integer_signature>(set_value_integer),
    fast_method<set_value_bool_signature>(set_value_bool),
    fast_method<set_value_datetime_signature>(set_value_datetime),
    {nullptr, nullptr, 0, nullptr},
};

// Cell has no constructor slot of its own: no_constructor<CellClass> is used in place of one. The
// repr is built by cell_read::coords with CellClass's name as its prefix.
PyType_Slot cell_slots[] = {
    {Py_tp_new, reinterpret_cast<void*>(no_constructor<CellClass>)},
    {Py_tp_dealloc, reinterpret_cast<void*>(dealloc<CellClass>)},
    {Py_tp_repr, reinterpret_cast<void*>(repr<CellClass, cell_read::coords<CellClass>>)},
    {Py_tp_getset, cell_attributes},
    {Py_tp_methods, cell_methods},
    {0, nullptr},
};

PyType_Spec cell_spec = {"tabrix.Cell", sizeof(Object<CellClass>), 0,
                         Py_TPFLAGS_DEFAULT | Py_TPFLAGS_IMMUTABLETYPE, cell_slots};

// ---- Comment ----

template <auto Read>
constexpr auto comment_getter = getter<CommentClass, Read>;

// Changing a comment borrows the object exclusively.
template <auto Write>
constexpr auto comment_text_setter = setter<CommentClass, std::string_view, Write, Access::exclusive>;

// Gives (row, column) as a two-item tuple, the same numbers the separate row and column attributes
// give.
PyObject* coordinate_of(const Shared<Comment>& comment) {
    const Coordinate at = comment->coordinate();
    return tuple_of(at.row, at.column);
}

// The author and text setters name their parameter "val". coordinate, row and column have no
// setter, so a comment cannot be moved through these attributes.
PyGetSetDef comment_attributes[] = {
    {"author", comment_getter<[](const Comment& c) { return c.author(); }>,
     comment_text_setter<[](Comment& c, std::string_view v) { c.set_author(v); }>, nullptr, parameter_name("val")},
    {"text", comment_getter<[](const Comment& c) { return c.text(); }>,
     comment_text_setter<[](Comment& c, std::string_view v) { c.set_text(v); }>, nullptr, parameter_name("val")},
    {"coordinate", property<CommentClass, coordinate_of>, nullptr, nullptr, nullptr},
    {"row", comment_getter<[](const Comment& c) { return c.coordinate().row; }>, nullptr, nullptr, nullptr},
    {"column", comment_getter<[](const Comment& c) { return c.coordinate().column; }>, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// Comment sets no repr or methods slot, so it keeps the default object repr and has no methods of
// its own.
PyType_Slot comment_slots[] = {
    {Py_tp_new, reinterpret_cast<void*>(no_constructor<CommentClass>)},
    {Py_tp_dealloc, reinterpret_cast<void*>(dealloc<CommentClass>)},
    {Py_tp_getset, comment_attributes},
    {0, nullptr},
};

PyType_Spec comment_spec = {"tabrix.Comment", sizeof(Object<CommentClass>), 0,
                            Py_TPFLAGS_DEFAULT | Py_TPFLAGS_IMMUTABLETYPE, comment_slots};

}  // namespace

PyTypeObject* create_cell_type() { return create_type<CellClass>(cell_spec); }
// Like create_cell_type, this is called once, when the module builds its classes.
PyTypeObject* create_comment_type() { return create_type<CommentClass>(comment_spec); }

}  // namespace tabrix::py
