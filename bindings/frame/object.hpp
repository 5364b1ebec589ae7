#pragma once

#include <new>
#include <string>
#include <utility>

#include "bindings/frame/borrow.hpp"
#include "bindings/frame/errors.hpp"
#include "bindings/frame/ref.hpp"

namespace tabrix::py {

// Every class of the module is described by a traits struct:
//   struct CellClass {
//       using Payload = ...;                   // what an instance holds
//       static constexpr const char* name = "Cell";
//       static inline PyTypeObject* type = nullptr;
//   };
// and its instances are laid out as Object<CellClass>.
template <class Class>
struct Object {
    PyObject_HEAD
    typename Class::Payload payload;
    BorrowCounter borrows;
};

template <class Class>
Object<Class>* object_of(PyObject* self) {
    return reinterpret_cast<Object<Class>*>(self);
}

// A new instance holding `payload`.
template <class Class>
PyObject* wrap(typename Class::Payload payload) {
    PyTypeObject* type = Class::type;
    PyObject* self = type->tp_alloc(type, 0);
    if (self == nullptr) return nullptr;
    auto* object = object_of<Class>(self);
    new (&object->payload) typename Class::Payload(std::move(payload));
    new (&object->borrows) BorrowCounter(0);
    return self;
}

// A new instance holding what make() returns. The instance is made first:
// when it cannot be, make(), a change of the model, does not run.
template <class Class, class Make>
PyObject* wrap_made(Make make) {
    Ref self = Ref::steal(wrap<Class>(typename Class::Payload()));
    if (!self) return nullptr;
    object_of<Class>(self.get())->payload = make();
    return self.release();
}

template <class Class>
void dealloc(PyObject* self) {
    PyTypeObject* type = Py_TYPE(self);
    using Payload = typename Class::Payload;
    object_of<Class>(self)->payload.~Payload();
    type->tp_free(self);
    Py_DECREF(type);
}

template <class Class>
PyObject* no_constructor(PyTypeObject*, PyObject*, PyObject*) {
    PyErr_Format(PyExc_TypeError, "No constructor defined for %s", Class::name);
    return nullptr;
}

// A borrowed instance: `self` of a method, or an argument that must be an
// instance of the class (subclasses included). The borrow ends with it.
template <class Class>
class Borrowed {
public:
    bool acquire(PyObject* object, Access access) {
        if (!PyObject_TypeCheck(object, Class::type)) {
            raise_cannot_convert(object, Class::name);
            return false;
        }
        object_ = object_of<Class>(object);
        return borrow_.acquire(object_->borrows, access);
    }

    typename Class::Payload& payload() const { return object_->payload; }
    PyObject* object() const { return reinterpret_cast<PyObject*>(object_); }

private:
    Object<Class>* object_ = nullptr;
    Borrow borrow_;
};

template <class Class>
bool from_python(PyObject* object, Borrowed<Class>& out) {
    return out.acquire(object, Access::shared);
}

// Makes a class's type object; a failure is printed and reported as an
// internal failure naming the class.
template <class Class>
PyTypeObject* create_type(PyType_Spec& type_spec) {
    PyObject* type = PyType_FromSpec(&type_spec);
    if (type == nullptr) {
        PyErr_Print();
        raise_internal_failure(std::string("failed to create type object for ") + Class::name);
        return nullptr;
    }
    Class::type = reinterpret_cast<PyTypeObject*>(type);
    return Class::type;
}

}  // namespace tabrix::py
