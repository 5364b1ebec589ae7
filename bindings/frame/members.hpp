#pragma once

#include <utility>

#include "bindings/frame/call.hpp"
#include "bindings/frame/result.hpp"
#include "bindings/frame/text_signature.hpp"

namespace tabrix::py {

// A getter that builds its result with body(payload) -> PyObject*, after
// borrowing `self` (shared).
template <class Class, auto Body>
PyObject* property(PyObject* self, void*) {
    Borrowed<Class> me;
    if (!me.acquire(self, Access::shared)) return nullptr;
    return guarded([&] { return Body(me.payload()); }, static_cast<PyObject*>(nullptr));
}

// A getter of one value: `Read` takes and drops the record's lock and
// returns a copy, converted afterwards.
template <class Class, auto Read>
PyObject* getter(PyObject* self, void* closure) {
    return property<Class, [](typename Class::Payload& payload) { return to_python(Read(record_of(payload))); }>(
        self, closure);
}

// The same for a read that runs no Python code and takes no model lock:
// `self` is not borrowed, only checked for a conflicting borrow (which the
// borrowing path then reports), so the read costs no atomic operation.
template <class Class, auto Read>
PyObject* peek_getter(PyObject* self, void* closure) {
    Object<Class>* object = object_of<Class>(self);
    if (object->borrows.load(std::memory_order_relaxed) < 0) return getter<Class, Read>(self, closure);
    return guarded([&] { return to_python(Read(record_of(object->payload))); }, static_cast<PyObject*>(nullptr));
}

// A setter: converts the new value first (under the parameter name given as
// the closure), then borrows `self` and writes through `Write`.
template <class Class, class T, auto Write, Access Borrowing = Access::shared>
int setter(PyObject* self, PyObject* value, void* parameter) {
    T converted{};
    if (!setter_value(value, static_cast<const char*>(parameter), converted)) return -1;
    Borrowed<Class> me;
    if (!me.acquire(self, Borrowing)) return -1;
    return guarded(
        [&] {
            Write(*me.payload(), converted);
            return 0;
        },
        -1);
}

// The closure of a setter: its parameter name.
inline void* parameter_name(const char* name) { return const_cast<char*>(name); }

using FastMethod = PyObject* (*)(PyObject*, PyObject* const*, Py_ssize_t, PyObject*);

// Defines a method body with the fast-call convention with keywords.
#define TABRIX_METHOD(function) \
    PyObject* function(PyObject* self, PyObject* const* args, Py_ssize_t nargsf, PyObject* kwnames)

// The entry name of a callable: "cell" of "Sheet.cell". It is the tail of
// the callable's text, so it lives as long as that.
constexpr const char* entry_name(const char* callable) {
    const char* name = callable;
    for (const char* at = callable; *at != '\0'; ++at) {
        if (*at == '.') name = at + 1;
    }
    return name;
}

// An entry with the fast-call convention with keywords, named and documented
// from the signature `S` that binds its arguments.
template <const auto& S, Shown shown = Shown::method, DocText doc = "">
PyMethodDef fast_method(FastMethod function) {
    return {entry_name(S.callable), reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(function)),
            METH_FASTCALL | METH_KEYWORDS, text_signature<S, shown, doc>()};
}

// A module function's entry, the same way.
template <const auto& S, DocText doc = "">
PyMethodDef fast_function(FastMethod function) {
    return fast_method<S, Shown::function, doc>(function);
}

// A method without parameters (`S` names it and binds none), registered as
// the interpreter's no-argument method so that the interpreter itself
// refuses any argument given. It borrows `self` (shared) and returns
// Body(payload).
template <class Class, auto Body, const auto& S>
PyMethodDef method_without_arguments() {
    static_assert(S.params.empty(), "a method without arguments binds none");
    PyCFunction function = [](PyObject* self, PyObject*) { return property<Class, Body>(self, nullptr); };
    return {entry_name(S.callable), function, METH_NOARGS, text_signature<S, Shown::method>()};
}

// A representation: borrows `self` and formats it with `Format`.
template <class Class, auto Format>
PyObject* repr(PyObject* self) {
    Borrowed<Class> me;
    if (!me.acquire(self, Access::shared)) return nullptr;
    return guarded([&] { return to_python(Format(*me.payload())); }, static_cast<PyObject*>(nullptr));
}

}  // namespace tabrix::py
