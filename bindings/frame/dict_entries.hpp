#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "bindings/frame/python.hpp"

namespace tabrix::py {

struct DictEntry {
    PyObject* key;
    PyObject* value;
};

namespace dict_layout {

#if PY_VERSION_HEX >= 0x030D0000 && PY_VERSION_HEX < 0x030E0000 && !defined(Py_GIL_DISABLED)
#define TABRIX_DICT_LAYOUT_KNOWN 1

// The head of a dict's table of keys; the hash indices follow it, then the
// entries.
struct KeysHead {
    Py_ssize_t references;
    std::uint8_t log2_size;
    std::uint8_t log2_index_bytes;
    std::uint8_t kind;
    std::uint32_t version;
    Py_ssize_t usable;
    Py_ssize_t entry_count;
};
inline constexpr std::uint8_t kStrKeys = 1;

inline std::span<const DictEntry> entries(PyObject* dict) {
    const auto* object = reinterpret_cast<const PyDictObject*>(dict);
    if (object->ma_values != nullptr) return {};
    const auto* head = reinterpret_cast<const KeysHead*>(object->ma_keys);
    // Every entry is live only while none was deleted.
    if (head->kind != kStrKeys || head->entry_count != object->ma_used) return {};
    const char* entries = reinterpret_cast<const char*>(head) + sizeof(KeysHead) +
                          (std::size_t{1} << head->log2_index_bytes);
    return {reinterpret_cast<const DictEntry*>(entries), static_cast<std::size_t>(object->ma_used)};
}

// Checked on first use; the interpreter lock guards the answer. The check
// may run a collection, and code that comes back here only checks again.
enum class Check { pending, holds, fails };
inline Check check = Check::pending;
bool holds();  // makes the check, and tells its answer

#endif

}  // namespace dict_layout

// The entries of an exact dict with str keys, in order, seen in place where
// PyDict_Next would cost a call per entry. The public headers leave the
// table's layout opaque: this one is that of the interpreter built for, and
// it is trusted only once a probe dict seen this way gave exactly what
// PyDict_Next gives. Empty for a dict it cannot see so (keys of other types,
// a split table, deleted entries, another layout): use PyDict_Next then.
inline std::span<const DictEntry> entries_in_place(PyObject* dict) {
#ifdef TABRIX_DICT_LAYOUT_KNOWN
    using dict_layout::Check;
    if (dict_layout::check == Check::holds || (dict_layout::check == Check::pending && dict_layout::holds())) {
        return dict_layout::entries(dict);
    }
#endif
    (void)dict;
    return {};
}

}  // namespace tabrix::py
