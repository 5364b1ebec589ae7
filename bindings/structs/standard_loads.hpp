#pragma once

#include "bindings/frame/python.hpp"

namespace tabrix::py {

// Whether `loads`, found as the `loads` of the module `json`, is the standard
// library's own in its default state: the function the json module defined,
// with its defaults, going through the module's default decoder, that
// decoder's own class methods and the C scanner with its default settings.
// Only then does to_dict make the dictionary form itself: it makes what that
// loads would make of the text, and nobody can tell the difference. Never
// raises.
bool is_standard_loads(PyObject* json, PyObject* loads);

}  // namespace tabrix::py
