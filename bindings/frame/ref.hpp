/*
 * Ref owns at most one strong reference: steal adopts one the caller owns, borrow adds its own,
 * and the destructor drops it, except on a thread the interpreter is ending at exit, where the
 * lock is not held.
 */
#pragma once

#include <utility>

#include "bindings/frame/python.hpp"
#include "bindings/frame/thread_end.hpp"

namespace tabrix::py {

// Owns one strong reference, or none.
class Ref {
public:
    Ref() = default;
    static Ref steal(PyObject* object) { return Ref(object); }
    static Ref borrow(PyObject* object) {
        Py_XINCREF(object);
        return Ref(object);
    }

    Ref(Ref&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    Ref& operator=(Ref&& other) noexcept {
        // The old reference moves into the temporary and is dropped when it dies; a self-move
        // swaps it straight back.
        Ref(std::move(other)).swap(*this);
        return *this;
    }
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    ~Ref() {
        if (!thread_ending) Py_XDECREF(object_);
    }

    PyObject* get() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }
    // Hands the reference to the caller (for returning it to the interpreter).
    PyObject* release() { return std::exchange(object_, nullptr); }
    void swap(Ref& other) noexcept { std::swap(object_, other.object_); }

private:
    explicit Ref(PyObject* object) : object_(object) {}
    PyObject* object_ = nullptr;
};

}  // namespace tabrix::py
