#pragma once

#include <exception>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "bindings/frame/python.hpp"

namespace tabrix::py {

// The names that conversion errors give the interpreter's own kinds.
namespace kind {
inline constexpr const char* text = "str";
inline constexpr const char* boolean = "bool";
inline constexpr const char* datetime = "datetime";
inline constexpr const char* list = "list";
inline constexpr const char* sequence = "Sequence";
}  // namespace kind

// The UTF-8 text of a str for a message. Any str can be shown: a lone
// surrogate comes out escaped (\udcff) and a NUL stays in. Empty, with the
// error set, only when memory runs out.
std::optional<std::string> message_text(PyObject* text);

// TypeError "'<type>' object cannot be converted to '<target>'".
void raise_cannot_convert(PyObject* value, const char* target);

// Replaces a pending TypeError by "argument '<parameter>': <text>", keeping
// its cause; any other pending error stays as it is.
void name_argument_in_error(const char* parameter);

// The class of internal failures, derived from BaseException so that an
// `except Exception` does not swallow a broken invariant. Made on first use.
PyObject* internal_failure_type();
void raise_internal_failure(std::string_view message);

// Runs `work`, turning a C++ exception that escapes the model (an allocation
// that failed, above all) into a Python exception: MemoryError, or an
// internal failure. Returns what `work` returns, or `failed` after an exception.
// Not noexcept: the forced unwind that ends a thread at exit passes through.
template <class Work, class Value>
Value guarded(Work work, Value failed) {
    try {
        return work();
    } catch (const std::bad_alloc&) {
        PyErr_NoMemory();
    } catch (const std::exception& error) {
        raise_internal_failure(error.what());
    }
    return failed;
}

}  // namespace tabrix::py
