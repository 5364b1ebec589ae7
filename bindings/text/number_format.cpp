/*
 * Exposes three functions to Python: check compiles a number format code and raises ValueError
 * when it does not parse, show converts a Python value to a cell value and renders it under a
 * compiled code, and builtin_code looks up the code of a built-in format id. Each binds its
 * arguments through its signature constant before converting them, and show converts its value
 * before it compiles the code. Compiling and formatting run inside guarded, with null as the
 * fallback result.
 */
#include "bindings/text/number_format.hpp"

#include <cstdio>
#include <optional>
#include <string>

#include "bindings/frame/call.hpp"
#include "bindings/frame/members.hpp"
#include "bindings/frame/result.hpp"
#include "core/structs/cell.hpp"
#include "core/text/number_format.hpp"

namespace tabrix::py {
namespace {

// The compiled code, or nullopt with ValueError set naming the code.
std::optional<NumberFormat> compiled(std::string_view code) {
    Result<NumberFormat> format = NumberFormat::parse(code);
    if (!format) {
        // The message puts the code before the parser's error, so a bad code appears quoted in the
        // ValueError the caller sees.
        const std::string message = "number format '" + std::string(code) + "': " + format.error();
        PyErr_SetString(PyExc_ValueError, message.c_str());
        return std::nullopt;
    }
    return std::move(*format);
}

// A value a cell can hold: str, bool, int, float, datetime.datetime or
// datetime.date. An int beyond 32 bits is shown as the float it is nearest.
bool value_argument(PyObject* object, CellValue& out) {
    if (PyUnicode_Check(object)) {
        std::string_view text;
        if (!from_python(object, text)) return false;
        out = CellValue::text(text);
        return true;
    }
    // bool is a subclass of int in Python, so this test must come before PyLong_Check, or True
    // would become the integer 1.
    if (PyBool_Check(object)) {
        out = CellValue::boolean(object == Py_True);
        return true;
    }
    if (PyLong_Check(object)) {
        int overflow = 0;
        // Too-large ints set overflow instead of raising, so -1 with an error set is the only real
        // failure here.
        const long long value = PyLong_AsLongLongAndOverflow(object, &overflow);
        if (value == -1 && PyErr_Occurred()) return false;
        // Only values in int32 range stay integers; 2**31 is 2147483648, above INT32_MAX, so it
        // takes the double path, as does any int that overflowed long long.
        if (overflow == 0 && value >= INT32_MIN && value <= INT32_MAX) {
            out = CellValue::integer(static_cast<std::int32_t>(value));
            return true;
        }
        // For an int beyond double range, such as 10**400, PyLong_AsDouble raises OverflowError,
        // which is returned as the failure.
        const double nearest = PyLong_AsDouble(object);
        if (nearest == -1.0 && PyErr_Occurred()) return false;
        out = CellValue::number(nearest);
        return true;
    }
    if (PyFloat_Check(object)) {
        out = CellValue::number(PyFloat_AS_DOUBLE(object));
        return true;
    }
    DateTime dated;
    // A failed calendar read returns false and leaves the error as read_calendar_value left it;
    // only a non-calendar object reaches the TypeError below.
    switch (read_calendar_value(object, dated)) {
        case CalendarRead::done: out = CellValue::datetime(dated); return true;
        case CalendarRead::failed: return false;
        case CalendarRead::not_calendar: break;
    }
    PyErr_Format(PyExc_TypeError, "value must be str, int, float, bool, datetime.datetime or datetime.date, not %.200s",
                 Py_TYPE(object)->tp_name);
    return false;
}

// None, a colour's name ("Red"), or "#RRGGBB" for [ColorN].
PyObject* colour_to_python(const std::optional<FormatColour>& colour) {
    if (!colour) return Py_NewRef(Py_None);
    if (!colour->name.empty()) return to_python(colour->name);
    // Eight bytes hold '#', six hex digits and the terminator; snprintf truncates anything longer
    // and only seven characters are taken, so rgb 0xFF0000 gives "#FF0000".
    char text[8];
    std::snprintf(text, sizeof text, "#%06X", static_cast<unsigned>(colour->rgb));
    return to_python(std::string_view(text, 7));
}

constexpr auto check_signature = signature("check", Param{"code"});

PyObject* check(PyObject*, PyObject* const* args, Py_ssize_t nargsf, PyObject* kwnames) {
    Arguments call(check_signature);
    std::string_view code;
    if (!call.bind(args, nargsf, kwnames) || !call.convert(code)) return nullptr;
    // On success the result is None; on failure compiled has already set ValueError and the lambda
    // returns null.
    return guarded([&]() -> PyObject* { return compiled(code) ? Py_NewRef(Py_None) : nullptr; },
                   static_cast<PyObject*>(nullptr));
}

constexpr auto show_signature = signature("show", Param{"value"}, Param{"code"});

PyObject* show(PyObject*, PyObject* const* args, Py_ssize_t nargsf, PyObject* kwnames) {
    Arguments call(show_signature);
    PyObject* value_object = nullptr;
    std::string_view code;
    if (!call.bind(args, nargsf, kwnames) || !call.convert(value_object, code)) return nullptr;
    CellValue value;
    if (!value_argument(value_object, value)) {
        // The conversion error stays set, and the parameter's name is then attached to it.
        name_argument_in_error("value");
        return nullptr;
    }
    return guarded(
        [&]() -> PyObject* {
            const std::optional<NumberFormat> format = compiled(code);
            if (!format) return nullptr;
            std::string shown;
            // show writes the rendered text into shown and returns the colour the code names for
            // this value, if any.
            const std::optional<FormatColour> colour = format->show(value, shown);
            Ref text = Ref::steal(to_python(shown));
            Ref colour_object = Ref::steal(colour_to_python(colour));
            // Both objects are made before either is checked, and each Ref releases its own
            // reference on any early return.
            if (!text || !colour_object) return nullptr;
            // PyTuple_Pack takes new references of its own, so the Refs can still release theirs.
            return PyTuple_Pack(2, text.get(), colour_object.get());
        },
        static_cast<PyObject*>(nullptr));
}

constexpr auto builtin_code_signature = signature("builtin_code", Param{"id"});

PyObject* builtin_code(PyObject*, PyObject* const* args, Py_ssize_t nargsf, PyObject* kwnames) {
    Arguments call(builtin_code_signature);
    std::uint32_t id = 0;
    if (!call.bind(args, nargsf, kwnames) || !call.convert(id)) return nullptr;
    const std::string_view code = builtin_number_format(id);
    // An empty code means the id has no built-in format, reported as None.
    return code.empty() ? Py_NewRef(Py_None) : to_python(code);
}

PyMethodDef functions[] = {
    fast_function<check_signature, "Raises ValueError when the number format code does not parse.">(check),
    fast_function<show_signature,
                  "The text `value` shows under the number format code, and the colour the code names for it (a "
                  "name, \"#RRGGBB\" or None).">(show),
    fast_function<builtin_code_signature, "The code of Excel's built-in number format `id`, or None.">(builtin_code),
};

}  // namespace

// The span views the static array, so it stays valid for the life of the process.
std::span<PyMethodDef> number_format_functions() { return functions; }

}  // namespace tabrix::py
