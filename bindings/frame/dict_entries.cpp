#include "bindings/frame/dict_entries.hpp"

#include "bindings/frame/ref.hpp"

namespace tabrix::py::dict_layout {

#ifdef TABRIX_DICT_LAYOUT_KNOWN

namespace {

// Whether a dict made here is seen in place as PyDict_Next sees it, and one
// with a deleted entry is not seen at all.
bool probe_agrees() {
    Ref probe = Ref::steal(PyDict_New());
    if (!probe) return false;
    for (const char* name : {"row", "column", "value", "formula", "data_type", "gone"}) {
        Ref key = Ref::steal(PyUnicode_FromString(name));
        if (!key || PyDict_SetItem(probe.get(), key.get(), key.get()) != 0) return false;
    }
    Py_ssize_t position = 0;
    PyObject *key, *value;
    const std::span<const DictEntry> seen = entries(probe.get());
    std::size_t count = 0;
    while (PyDict_Next(probe.get(), &position, &key, &value)) {
        if (count >= seen.size() || seen[count].key != key || seen[count].value != value) return false;
        ++count;
    }
    if (count != seen.size() || PyDict_DelItemString(probe.get(), "gone") != 0) return false;
    return entries(probe.get()).empty();
}

}  // namespace

bool holds() {
    const bool agrees = probe_agrees();
    PyErr_Clear();
    check = agrees ? Check::holds : Check::fails;
    return agrees;
}

#endif

}  // namespace tabrix::py::dict_layout
