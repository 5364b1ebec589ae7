#include "bindings/structs/readable/fetch.hpp"

namespace tabrix::py {

Ref fetch(PyObject* object, PyObject* key, bool optional) {
    if (PyDict_CheckExact(object)) {
        // An exact dict tells of a missing key without raising, which spares
        // an optional field the exception.
        PyObject* found = nullptr;
        if (PyDict_GetItemRef(object, key, &found) == 0 && !optional) PyErr_SetObject(PyExc_KeyError, key);
        return Ref::steal(found);
    }
    Ref found = Ref::steal(PyDict_Check(object) ? PyObject_GetItem(object, key) : PyObject_GetAttr(object, key));
    // An optional field that is not there at all is absent, not a failure.
    if (!found && optional &&
        (PyErr_ExceptionMatches(PyExc_KeyError) || PyErr_ExceptionMatches(PyExc_AttributeError))) {
        PyErr_Clear();
    }
    return found;
}

}  // namespace tabrix::py
