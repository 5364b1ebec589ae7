#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bindings/frame/ref.hpp"
#include "bindings/frame/text.hpp"

namespace tabrix::py {

// Conversions of model results to new Python objects (null with an error set
// on failure). Call them only after every model lock is released.

inline PyObject* to_python(std::string_view text) { return text_from_utf8(text.data(), text.size()); }
inline PyObject* to_python(const std::string& text) { return to_python(std::string_view(text)); }
// An ASCII text of a known size, written by write(char*) straight into the
// new str.
template <class Write>
PyObject* ascii_to_python(std::size_t size, Write write) {
    PyObject* str = PyUnicode_New(static_cast<Py_ssize_t>(size), 127);
    if (str != nullptr) write(static_cast<char*>(PyUnicode_DATA(str)));
    return str;
}
inline PyObject* to_python(std::uint16_t value) { return PyLong_FromLong(value); }
inline PyObject* to_python(std::uint32_t value) { return PyLong_FromUnsignedLong(value); }
inline PyObject* to_python(std::int32_t value) { return PyLong_FromLong(value); }
inline PyObject* to_python(double value) { return PyFloat_FromDouble(value); }
inline PyObject* to_python(bool value) { return Py_NewRef(value ? Py_True : Py_False); }
inline PyObject* none() { return Py_NewRef(Py_None); }
inline PyObject* empty_text() { return PyUnicode_New(0, 0); }
// An object a read made already (a new reference, or null with an error set).
inline PyObject* to_python(PyObject* made) { return made; }

template <class T>
PyObject* to_python(const std::optional<T>& value) {
    return value ? to_python(*value) : none();
}

template <class... T>
PyObject* tuple_of(const T&... values) {
    Ref items[] = {Ref::steal(to_python(values))...};
    for (const Ref& item : items) {
        if (!item) return nullptr;
    }
    PyObject* tuple = PyTuple_New(sizeof...(T));
    if (tuple == nullptr) return nullptr;
    for (std::size_t i = 0; i < sizeof...(T); ++i) PyTuple_SET_ITEM(tuple, i, items[i].release());
    return tuple;
}

// A new list of exactly the results, converted one by one with `convert`.
template <class T, class Convert>
PyObject* list_of(std::vector<T>& values, Convert convert) {
    Ref list = Ref::steal(PyList_New(static_cast<Py_ssize_t>(values.size())));
    if (!list) return nullptr;
    for (std::size_t i = 0; i < values.size(); ++i) {
        PyObject* item = convert(std::move(values[i]));
        if (item == nullptr) return nullptr;
        PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), item);
    }
    return list.release();
}

}  // namespace tabrix::py
