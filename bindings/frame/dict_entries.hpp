#pragma once

#include <span>

#include "bindings/frame/python.hpp"

namespace tabrix::py {

struct DictEntry {
    PyObject* key;
    PyObject* value;
};

// The entries of an exact dict with str keys, in order, seen in place where
// PyDict_Next would cost a call per entry. The public headers leave the
// table's layout opaque: this one is that of the interpreter built for, and
// it is trusted only once a probe dict seen this way gave exactly what
// PyDict_Next gives. Empty for a dict it cannot see so (keys of other types,
// a split table, deleted entries, another layout): use PyDict_Next then.
std::span<const DictEntry> entries_in_place(PyObject* dict);

}  // namespace tabrix::py
