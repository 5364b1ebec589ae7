/*
 * Builds the Python errors raised by the bindings: conversion TypeErrors, argument-named rewrites
 * of them, OSErrors from an errno, and the InternalFailure class, made on first request and kept
 * for the process. When one of their own steps fails, the raising functions leave that step's
 * error set in place of the one they meant to raise.
 */
#include "bindings/frame/errors.hpp"

#include <cerrno>

#include "bindings/frame/ref.hpp"

namespace tabrix::py {

std::optional<std::string> message_text(PyObject* text) {
    Ref encoded = Ref::steal(PyUnicode_AsEncodedString(text, "utf-8", "backslashreplace"));
    if (!encoded) return std::nullopt;
    return std::string(PyBytes_AS_STRING(encoded.get()), static_cast<std::size_t>(PyBytes_GET_SIZE(encoded.get())));
}

void raise_cannot_convert(PyObject* value, const char* target) {
    Ref type_name = Ref::steal(PyType_GetQualName(Py_TYPE(value)));
    if (!type_name) return;
    PyErr_Format(PyExc_TypeError, "'%U' object cannot be converted to '%s'", type_name.get(), target);
}

void name_argument_in_error(const char* parameter) {
    if (!PyErr_ExceptionMatches(PyExc_TypeError)) return;
    // Taking the exception clears it, so if a step below fails, that step's error is left set
    // instead of the original TypeError.
    Ref original = Ref::steal(PyErr_GetRaisedException());
    Ref text = Ref::steal(PyObject_Str(original.get()));
    if (!text) return;
    Ref message = Ref::steal(PyUnicode_FromFormat("argument '%s': %U", parameter, text.get()));
    if (!message) return;
    Ref replacement = Ref::steal(PyObject_CallOneArg(PyExc_TypeError, message.get()));
    if (!replacement) return;
    // PyException_GetCause returns a new reference, which PyException_SetCause takes over.
    if (PyObject* cause = PyException_GetCause(original.get())) {
        PyException_SetCause(replacement.get(), cause);  // steals `cause`
    }
    PyErr_SetRaisedException(replacement.release());
}

PyObject* internal_failure_type() {
    // Guarded by the interpreter lock; the module refuses sub-interpreters,
    // so one class per process is right.
    static PyObject* type = nullptr;
    if (type == nullptr) {
        type = PyErr_NewExceptionWithDoc(
            "tabrix.InternalFailure",
            "Raised when an internal invariant does not hold or the input cannot be read.",
            PyExc_BaseException, nullptr);
    }
    return type;
}

void raise_os_error(int error, PyObject* path) {
    errno = error;
    PyErr_SetFromErrnoWithFilenameObject(PyExc_OSError, path);
}

void raise_internal_failure(std::string_view message) {
    PyObject* type = internal_failure_type();
    if (type == nullptr) return;
    Ref text = Ref::steal(PyUnicode_FromStringAndSize(message.data(), static_cast<Py_ssize_t>(message.size())));
    if (text) PyErr_SetObject(type, text.get());
}

}  // namespace tabrix::py
