/*
 * Reads Python objects into the fixed-width integers, doubles, booleans, text and lists that the
 * model takes, each returning false with a Python error set. Integer reads try compact_int first,
 * which needs no interpreter call, then fall back to the interpreter's own conversion so that its
 * messages stay as they are. A value that fits a C long but not the target gets a separate
 * OverflowError. Booleans accept only True, False or a NumPy boolean, which is recognised by its
 * type's module and name.
 */
#include "bindings/frame/convert.hpp"

#include <limits>

namespace tabrix::py {
namespace {

void raise_out_of_range() {
    PyErr_SetString(PyExc_OverflowError, "out of range integral type conversion attempted");
}

// Through __index__, as the interpreter converts to a C long; values beyond a
// C long keep the interpreter's own OverflowError.
bool signed_in_range(PyObject* object, long low, long high, long& out) {
    // A compact int in range returns here at once. One out of range is read again by PyLong_AsLong
    // and refused below: 70000 for a uint16 is read as 70000 and raises OverflowError.
    if (compact_int(object, out) && out >= low && out <= high) return true;
    out = PyLong_AsLong(object);
    // -1 is also a valid result, so only a pending error marks failure.
    if (out == -1 && PyErr_Occurred()) return false;
    if (out < low || out > high) {
        raise_out_of_range();
        return false;
    }
    return true;
}

bool is_numpy_bool(PyObject* object) {
    PyTypeObject* type = Py_TYPE(object);
    Ref module = Ref::steal(PyType_GetModuleName(type));
    if (!module) {
        // A type whose module name cannot be read is simply not a NumPy boolean, so that error is
        // dropped.
        PyErr_Clear();
        return false;
    }
    if (!PyUnicode_EqualToUTF8(module.get(), "numpy")) return false;
    Ref name = Ref::steal(PyType_GetName(type));
    if (!name) {
        PyErr_Clear();
        return false;
    }
    return PyUnicode_EqualToUTF8(name.get(), "bool_") || PyUnicode_EqualToUTF8(name.get(), "bool");
}

}  // namespace

bool from_python(PyObject* object, std::uint16_t& out) {
    long value;
    if (!signed_in_range(object, 0, std::numeric_limits<std::uint16_t>::max(), value)) return false;
    out = static_cast<std::uint16_t>(value);
    return true;
}

bool from_python(PyObject* object, std::uint32_t& out) {
    long compact;
    if (compact_int(object, compact) && compact >= 0 && compact <= std::numeric_limits<std::uint32_t>::max()) {
        out = static_cast<std::uint32_t>(compact);
        return true;
    }
    Ref index;
    if (!PyLong_Check(object)) {
        // PyLong_AsUnsignedLong takes only int objects, so other objects go through __index__
        // first, and `index` keeps the resulting int alive while it is read.
        index = Ref::steal(PyNumber_Index(object));
        if (!index) return false;
        object = index.get();
    }
    // Negative numbers keep the interpreter's own message for unsigned targets.
    unsigned long value = PyLong_AsUnsignedLong(object);
    // The all-ones value is also a valid result, so only a pending error marks failure.
    if (value == static_cast<unsigned long>(-1) && PyErr_Occurred()) return false;
    if (value > std::numeric_limits<std::uint32_t>::max()) {
        raise_out_of_range();
        return false;
    }
    out = static_cast<std::uint32_t>(value);
    return true;
}

bool from_python(PyObject* object, std::int32_t& out) {
    long value;
    if (!signed_in_range(object, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max(),
                         value)) {
        return false;
    }
    out = static_cast<std::int32_t>(value);
    return true;
}

bool from_python(PyObject* object, double& out) {
    out = PyFloat_AsDouble(object);
    return !(out == -1.0 && PyErr_Occurred());
}

bool from_python(PyObject* object, bool& out) {
    if (object == Py_True || object == Py_False) {
        out = object == Py_True;
        return true;
    }
    if (!is_numpy_bool(object)) {
        raise_cannot_convert(object, kind::boolean);
        return false;
    }
    PyNumberMethods* number = Py_TYPE(object)->tp_as_number;
    // A NumPy boolean type without nb_bool gets the interpreter's message for bool(); if even its
    // name cannot be read, that failure's error stays set.
    if (number == nullptr || number->nb_bool == nullptr) {
        Ref type_name = Ref::steal(PyType_GetQualName(Py_TYPE(object)));
        if (type_name) {
            PyErr_Format(PyExc_TypeError, "object of type '%U' does not define a '__bool__' conversion",
                         type_name.get());
        }
        return false;
    }
    int truth = number->nb_bool(object);
    if (truth < 0) return false;
    out = truth != 0;
    return true;
}

bool from_python(PyObject* object, std::string_view& out) {
    if (!PyUnicode_Check(object)) {
        raise_cannot_convert(object, kind::text);
        return false;
    }
    Py_ssize_t size = 0;
    // A str holding a lone surrogate fails here with the encoding error.
    const char* data = PyUnicode_AsUTF8AndSize(object, &size);
    if (data == nullptr) return false;
    out = std::string_view(data, static_cast<std::size_t>(size));
    return true;
}

bool from_python(PyObject* object, std::string& out) {
    std::string_view view;
    if (!from_python(object, view)) return false;
    out.assign(view);
    return true;
}

bool from_python(PyObject* object, ListObject& out) {
    if (!PyList_Check(object)) {
        raise_cannot_convert(object, kind::list);
        return false;
    }
    // No reference is taken, so out.object is valid only while the caller's argument is.
    out.object = object;
    return true;
}

bool check_list_source(PyObject* object) {
    // A str is a sequence, so it is refused first; otherwise "abc" would be read as three
    // one-letter items.
    if (PyUnicode_Check(object)) {
        PyErr_SetString(PyExc_TypeError, "a str cannot be taken as a list");
        return false;
    }
    if (!PySequence_Check(object)) {
        raise_cannot_convert(object, kind::sequence);
        return false;
    }
    return true;
}

}  // namespace tabrix::py
