#include "bindings/structs/document.hpp"

#include "bindings/frame/ref.hpp"
#include "bindings/frame/text.hpp"
#include "bindings/structs/dict_form.hpp"
#include "bindings/structs/standard_loads.hpp"

namespace tabrix::py {

PyObject* document_text(const Book& book, RwLock* before) {
    const Result<TextChunks> text = book.to_json(before);
    if (!text) {
        PyErr_Format(PyExc_ValueError, "Failed to convert in JSON: %s", text.error().c_str());
        return nullptr;
    }
    return to_python(*text);
}

PyObject* document_dict(const Book& book, RwLock* before) {
    Ref json = Ref::steal(PyImport_ImportModule("json"));
    if (!json) return nullptr;
    Ref loads = Ref::steal(PyObject_GetAttrString(json.get(), "loads"));
    if (!loads) return nullptr;
    if (is_standard_loads(json.get(), loads.get())) return dict_form(book, before);
    Ref text = Ref::steal(document_text(book, before));
    if (!text) return nullptr;
    return PyObject_CallOneArg(loads.get(), text.get());
}

}  // namespace tabrix::py
