#pragma once

#include <algorithm>
#include <cstddef>
#include <tuple>
#include <utility>

#include "bindings/frame/args.hpp"
#include "bindings/frame/convert.hpp"
#include "bindings/frame/object.hpp"
#include "core/memory/shared.hpp"

namespace tabrix::py {

// The arguments of one call: bound to the parameters first, converted later
// (a method borrows `self` between the two steps).
template <std::size_t N>
class Arguments {
public:
    explicit Arguments(const Signature<N>& signature) : signature_(signature) {}

    bool bind(PyObject* const* args, Py_ssize_t nargsf, PyObject* kwnames) {
        // The common call, every parameter by position, needs no checks.
        if (kwnames == nullptr && PyVectorcall_NARGS(nargsf) == static_cast<Py_ssize_t>(N) && all_positional()) {
            std::copy(args, args + N, slots_);
            return true;
        }
        return py::bind(signature_.view(), args, nargsf, kwnames, slots_);
    }
    bool bind(PyObject* args, PyObject* kwargs) { return py::bind(signature_.view(), args, kwargs, slots_); }

    // Converts the given arguments in parameter order; an argument that was
    // not given leaves its output at the default the caller put there.
    template <class... T>
    bool convert(T&... out) {
        static_assert(sizeof...(T) == N, "one output per parameter");
        return convert_each(std::index_sequence_for<T...>{}, out...);
    }

private:
    constexpr bool all_positional() const {
        for (const Param& param : signature_.params) {
            if (param.pass == Pass::keyword_only) return false;
        }
        return true;
    }

    template <std::size_t... I, class... T>
    bool convert_each(std::index_sequence<I...>, T&... out) {
        return ((slots_[I] == nullptr || py::convert(slots_[I], signature_.params[I].name, out)) && ...);
    }

    const Signature<N>& signature_;
    PyObject* slots_[N == 0 ? 1 : N];
};

// A method call: binds the arguments, then checks and borrows `self`.
template <class Class, std::size_t N>
class MethodCall : public Arguments<N> {
public:
    explicit MethodCall(const Signature<N>& signature) : Arguments<N>(signature) {}

    bool begin(PyObject* self, PyObject* const* args, Py_ssize_t nargsf, PyObject* kwnames,
               Access access = Access::shared) {
        return this->bind(args, nargsf, kwnames) && self_.acquire(self, access);
    }

    typename Class::Payload& payload() const { return self_.payload(); }

private:
    Borrowed<Class> self_;
};

// The value given to an attribute setter, converted as the parameter
// `parameter`; deleting the attribute is refused.
template <class T>
bool setter_value(PyObject* value, const char* parameter, T& out) {
    if (value == nullptr) {
        PyErr_SetString(PyExc_AttributeError, "can't delete attribute");
        return false;
    }
    return convert(value, parameter, out);
}

// What a method body works on: the record behind a shared handle, or the
// payload itself.
template <class T>
T& record_of(Shared<T>& payload) {
    return *payload;
}
template <class Payload>
Payload& record_of(Payload& payload) {
    return payload;
}

// The whole call path of a method in one place: bind, borrow `self`, convert
// the arguments into `values` (an argument not given keeps the value it has
// there), then run body(payload, values...), which returns the result object.
template <class Class, class... T, class Body>
PyObject* call_method_with(const Signature<sizeof...(T)>& signature, PyObject* self, PyObject* const* args,
                           Py_ssize_t nargsf, PyObject* kwnames, std::tuple<T...> values, Body body,
                           Access access = Access::shared) {
    MethodCall<Class, sizeof...(T)> call(signature);
    if (!call.begin(self, args, nargsf, kwnames, access)) return nullptr;
    if (!std::apply([&](auto&... value) { return call.convert(value...); }, values)) return nullptr;
    auto run = [&](auto&... value) -> PyObject* { return body(record_of(call.payload()), value...); };
    return guarded([&] { return std::apply(run, values); }, static_cast<PyObject*>(nullptr));
}

// The same with value-initialised defaults (None for optionals).
template <class Class, class... T, class Body>
PyObject* call_method(const Signature<sizeof...(T)>& signature, PyObject* self, PyObject* const* args,
                      Py_ssize_t nargsf, PyObject* kwnames, Body body, Access access = Access::shared) {
    return call_method_with<Class>(signature, self, args, nargsf, kwnames, std::tuple<T...>{}, body, access);
}

}  // namespace tabrix::py
