#pragma once

#include <exception>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "bindings/frame/python.hpp"
#include "core/errors.hpp"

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
// `except Exception` does not swallow a broken invariant. Made once, at
// import, where the package takes it from tabrix._errors.
PyObject* internal_failure_type();
void raise_internal_failure(std::string_view message);

// An OSError subclass for `error` (an errno) with `path` as its file name;
// no file name when `path` is null.
void raise_os_error(int error, PyObject* path);

// A call that writes a file: the system's failures name `path` (null for a
// file object or memory) in an OSError.
struct WritingFile {
    PyObject* path;
};

// Runs `work` and raises what escapes it as a Python exception: the one table
// from the core's failures (core/errors.hpp) to Python's. Returns what `work`
// returns, or `failed` after an exception.
//
//   std::bad_alloc                     MemoryError
//   std::system_error, writing a file  OSError with errno and the file name
//   Unwritable                         ValueError
//   anything else                      InternalFailure
//
// Not noexcept: the forced unwind that ends a thread at exit passes through.
template <class Work, class Value>
Value guarded(Work work, Value failed, std::optional<WritingFile> writing = std::nullopt) {
    try {
        return work();
    } catch (const std::bad_alloc&) {
        PyErr_NoMemory();
    } catch (const std::system_error& error) {
        if (writing) {
            raise_os_error(error.code().value(), writing->path);
        } else {
            raise_internal_failure(error.what());
        }
    } catch (const Unwritable& error) {
        PyErr_SetString(PyExc_ValueError, error.what());
    } catch (const std::exception& error) {
        raise_internal_failure(error.what());
    }
    return failed;
}

}  // namespace tabrix::py
