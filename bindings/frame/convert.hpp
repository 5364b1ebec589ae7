#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "bindings/frame/errors.hpp"
#include "bindings/frame/ref.hpp"
#include "core/text/datetime.hpp"

namespace tabrix::py {

// The common case first: an exact int small enough to be stored inline,
// read with no call into the interpreter and no error when it is not one.
// Inline: a quick read path runs it twice per call.
inline bool compact_int(PyObject* object, long& out) {
    auto* number = reinterpret_cast<PyLongObject*>(object);
    if (!PyLong_CheckExact(object) || !PyUnstable_Long_IsCompact(number)) return false;
    out = static_cast<long>(PyUnstable_Long_CompactValue(number));
    return true;
}

// An exact int within the range of the unsigned type T, or false (no error).
template <class T>
bool plain_unsigned(PyObject* object, T& out) {
    long value = 0;
    if (!compact_int(object, value) || value < 0 || static_cast<unsigned long>(value) > std::numeric_limits<T>::max()) {
        return false;
    }
    out = static_cast<T>(value);
    return true;
}

// Conversions of Python objects to model types. Each returns false with the
// interpreter's error set; the parameter name is added by `convert`.

bool from_python(PyObject* object, std::uint16_t& out);  // columns
bool from_python(PyObject* object, std::uint32_t& out);  // rows
bool from_python(PyObject* object, std::int32_t& out);
bool from_python(PyObject* object, double& out);
bool from_python(PyObject* object, bool& out);  // True, False or a NumPy boolean
// A view of the str's own UTF-8 text: valid while the object lives.
bool from_python(PyObject* object, std::string_view& out);
bool from_python(PyObject* object, std::string& out);
bool from_python(PyObject* object, DateTime& out);  // a naive datetime.datetime
// A datetime.datetime as from_python reads it, or a datetime.date at
// midnight; `not_calendar`, with no error, for any other object.
enum class CalendarRead { not_calendar, done, failed };
CalendarRead read_calendar_value(PyObject* object, DateTime& out);

// Any object at all, borrowed as it is.
inline bool from_python(PyObject* object, PyObject*& out) {
    out = object;
    return true;
}

// An instance of `list` or of a subclass, taken as it is.
struct ListObject {
    PyObject* object = nullptr;
};
bool from_python(PyObject* object, ListObject& out);

// None means absent.
template <class T>
bool from_python(PyObject* object, std::optional<T>& out) {
    if (object == Py_None) {
        out.reset();
        return true;
    }
    return from_python(object, out.emplace());
}

// Any sequence but a str; the items are read from a snapshot, so an item's
// conversion that changes the caller's sequence cannot pull items away.
bool check_list_source(PyObject* object);
template <class T>
bool from_python(PyObject* object, std::vector<T>& out) {
    static_assert(!std::is_same_v<T, std::string_view>, "items must own their text: the snapshot dies here");
    if (!check_list_source(object)) return false;
    Ref items = Ref::steal(PySequence_Tuple(object));
    if (!items) return false;
    Py_ssize_t size = PyTuple_GET_SIZE(items.get());
    out.clear();
    out.reserve(static_cast<std::size_t>(size));
    for (Py_ssize_t i = 0; i < size; ++i) {
        if (!from_python(PyTuple_GET_ITEM(items.get(), i), out.emplace_back())) return false;
    }
    return true;
}

template <class T>
bool convert(PyObject* object, const char* parameter, T& out) {
    if (from_python(object, out)) return true;
    name_argument_in_error(parameter);
    return false;
}

}  // namespace tabrix::py
