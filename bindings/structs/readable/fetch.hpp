#pragma once

#include "bindings/frame/python.hpp"
#include "bindings/frame/ref.hpp"

namespace tabrix::py {

// A field of a sheet or cell object: an item of a dict (or of a subclass),
// an attribute of anything else. A missing field gives a null reference with
// the lookup's error set, or with no error when the field is optional.
Ref fetch(PyObject* object, PyObject* key, bool optional = false);

}  // namespace tabrix::py
