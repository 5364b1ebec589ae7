#include "bindings/frame/dict_entries.hpp"

#include <cstddef>
#include <cstdint>

#include "bindings/frame/ref.hpp"

namespace tabrix::py {
namespace {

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
constexpr std::uint8_t kStrKeys = 1;

std::span<const DictEntry> entries_by_layout(PyObject* dict) {
    const auto* object = reinterpret_cast<const PyDictObject*>(dict);
    if (object->ma_values != nullptr) return {};
    const auto* head = reinterpret_cast<const KeysHead*>(object->ma_keys);
    // Every entry is live only while none was deleted.
    if (head->kind != kStrKeys || head->entry_count != object->ma_used) return {};
    const char* entries = reinterpret_cast<const char*>(head) + sizeof(KeysHead) +
                          (std::size_t{1} << head->log2_index_bytes);
    return {reinterpret_cast<const DictEntry*>(entries), static_cast<std::size_t>(object->ma_used)};
}

// Whether a dict made here is seen in place as PyDict_Next sees it, and one
// with a deleted entry is not seen at all.
bool layout_checked() {
    Ref probe = Ref::steal(PyDict_New());
    if (!probe) return false;
    for (const char* name : {"row", "column", "value", "formula", "data_type", "gone"}) {
        Ref key = Ref::steal(PyUnicode_FromString(name));
        if (!key || PyDict_SetItem(probe.get(), key.get(), key.get()) != 0) return false;
    }
    Py_ssize_t position = 0;
    PyObject *key, *value;
    const std::span<const DictEntry> entries = entries_by_layout(probe.get());
    std::size_t seen = 0;
    while (PyDict_Next(probe.get(), &position, &key, &value)) {
        if (seen >= entries.size() || entries[seen].key != key || entries[seen].value != value) return false;
        ++seen;
    }
    if (seen != entries.size() || PyDict_DelItemString(probe.get(), "gone") != 0) return false;
    return entries_by_layout(probe.get()).empty();
}

#endif

}  // namespace

std::span<const DictEntry> entries_in_place(PyObject* dict) {
#ifdef TABRIX_DICT_LAYOUT_KNOWN
    // Checked on first use; the interpreter lock guards the answer. The check
    // may run a collection, and code that comes here again only checks again.
    enum class Layout { unchecked, usable, unusable };
    static Layout layout = Layout::unchecked;
    if (layout == Layout::unchecked) {
        const bool usable = layout_checked();
        PyErr_Clear();
        layout = usable ? Layout::usable : Layout::unusable;
    }
    if (layout == Layout::usable) return entries_by_layout(dict);
#endif
    (void)dict;
    return {};
}

}  // namespace tabrix::py
