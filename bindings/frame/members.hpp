#pragma once

#include <utility>

#include "bindings/frame/call.hpp"
#include "bindings/frame/result.hpp"

namespace tabrix::py {

// A getter: borrows `self` (shared), reads the record through `Read` (which
// takes and drops the record's lock) and converts the copy afterwards.
template <class Class, auto Read>
PyObject* getter(PyObject* self, void*) {
    Borrowed<Class> me;
    if (!me.acquire(self, Access::shared)) return nullptr;
    return to_python(Read(*me.payload()));
}

// A setter: converts the new value first (under the parameter name given as
// the closure), then borrows `self` and writes through `Write`.
template <class Class, class T, auto Write, Access Borrowing = Access::shared>
int setter(PyObject* self, PyObject* value, void* parameter) {
    T converted{};
    if (!setter_value(value, static_cast<const char*>(parameter), converted)) return -1;
    Borrowed<Class> me;
    if (!me.acquire(self, Borrowing)) return -1;
    Write(*me.payload(), converted);
    return 0;
}

// The closure of a setter: its parameter name.
inline void* parameter_name(const char* name) { return const_cast<char*>(name); }

using FastMethod = PyObject* (*)(PyObject*, PyObject* const*, Py_ssize_t, PyObject*);

// A method entry with the fast-call convention with keywords.
inline PyMethodDef fast_method(const char* name, FastMethod function, const char* doc) {
    return {name, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(function)),
            METH_FASTCALL | METH_KEYWORDS, doc};
}

// A representation: borrows `self` and formats it with `Format`.
template <class Class, auto Format>
PyObject* repr(PyObject* self) {
    Borrowed<Class> me;
    if (!me.acquire(self, Access::shared)) return nullptr;
    return to_python(Format(*me.payload()));
}

}  // namespace tabrix::py
