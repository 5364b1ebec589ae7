#include "bindings/structs/standard_loads.hpp"

#include "bindings/frame/ref.hpp"

namespace tabrix::py {
namespace {

// What json.loads(text) runs through when it is called with a str alone:
// loads; the module's _default_decoder; that decoder's class, whose decode
// calls raw_decode, which calls the decoder's scan_once. Functions are kept
// with their code and defaults, so that a change to any of them shows.
struct Function {
    Ref function;
    Ref code;
    Ref defaults;

    explicit Function(PyObject* f)
        : function(Ref::borrow(f)),
          code(Ref::borrow(PyFunction_GET_CODE(f))),
          defaults(Ref::borrow(PyFunction_GET_DEFAULTS(f))) {}

    bool is(PyObject* f) const {
        return f == function.get() && PyFunction_GET_CODE(f) == code.get() && PyFunction_GET_DEFAULTS(f) == defaults.get();
    }
};

struct LoadsPath {
    Function loads;
    Ref decoder;
    Ref decoder_type;
    Function decode;
    Function raw_decode;
    Ref scanner;
};

// Kept from the first time they are found in the default state, and found
// again after a reload of the module; guarded by the interpreter lock. They
// live as long as the process.
LoadsPath* kept = nullptr;

// A new reference to dict[key], or null, with no error left set.
Ref item(PyObject* dict, const char* key) {
    if (dict == nullptr) return {};
    PyObject* found = nullptr;
    if (PyDict_GetItemStringRef(dict, key, &found) < 0) PyErr_Clear();
    return Ref::steal(found);
}

Ref attribute(PyObject* object, const char* name) {
    Ref found = Ref::steal(PyObject_GetAttrString(object, name));
    if (!found) PyErr_Clear();
    return found;
}

bool text_equals(PyObject* text, const char* expected) {
    return text != nullptr && PyUnicode_Check(text) && PyUnicode_EqualToUTF8(text, expected);
}

// loads is called with a str alone: only keyword defaults of None keep it on
// the default decoder.
bool keyword_defaults_are_none(PyObject* loads) {
    PyObject* defaults = PyFunction_GET_KW_DEFAULTS(loads);
    if (defaults == nullptr) return false;
    Py_ssize_t position = 0;
    PyObject* value = nullptr;
    while (PyDict_Next(defaults, &position, nullptr, &value)) {
        if (value != Py_None) return false;
    }
    return true;
}

// The attributes of an object of its own (__dict__), or null.
Ref own_attributes(PyObject* object) {
    Ref attributes = Ref::steal(PyObject_GenericGetDict(object, nullptr));
    if (!attributes) PyErr_Clear();
    return attributes;
}

// The attributes a class defines itself.
Ref class_attributes(PyObject* type) { return Ref::steal(PyType_GetDict(reinterpret_cast<PyTypeObject*>(type))); }

// A module already imported, from sys.modules: looking it up imports nothing.
Ref imported_module(PyObject* name) {
    Ref module = Ref::steal(PyImport_GetModule(name));
    if (!module) PyErr_Clear();
    return module;
}

// The decoder's own attributes: none that hides a method of its class, and
// the scanner it was made with.
bool decoder_state_is(PyObject* decoder, PyObject* scanner) {
    if (Py_TYPE(decoder)->tp_getattro != PyObject_GenericGetAttr) return false;
    Ref attributes = own_attributes(decoder);
    return attributes && !item(attributes.get(), "decode") && !item(attributes.get(), "raw_decode") &&
           item(attributes.get(), "scan_once").get() == scanner;
}

// The class's method `name`, a plain function of the module json.decoder.
Ref decoder_method(PyObject* decoder_type, const char* name, PyObject* decoder_module) {
    Ref method = item(class_attributes(decoder_type).get(), name);
    if (!method || !PyFunction_Check(method.get())) return {};
    if (PyFunction_GET_GLOBALS(method.get()) != PyModule_GetDict(decoder_module)) return {};
    return method;
}

// The C scanner with the default settings.
bool is_default_scanner(PyObject* scanner) {
    Ref name = Ref::steal(PyUnicode_FromString("_json"));
    if (!name) PyErr_Clear();
    Ref json_speedups = name ? imported_module(name.get()) : Ref();
    if (!json_speedups) return false;
    Ref scanner_type = attribute(json_speedups.get(), "make_scanner");
    if (!scanner_type || Py_TYPE(scanner) != reinterpret_cast<PyTypeObject*>(scanner_type.get())) return false;
    return attribute(scanner, "object_hook").get() == Py_None &&
           attribute(scanner, "object_pairs_hook").get() == Py_None &&
           attribute(scanner, "parse_float").get() == reinterpret_cast<PyObject*>(&PyFloat_Type) &&
           attribute(scanner, "parse_int").get() == reinterpret_cast<PyObject*>(&PyLong_Type);
}

// The path of a loads found for the first time, when it is the standard
// library's own in its default state; null otherwise.
LoadsPath* find_default_path(PyObject* json, PyObject* loads) {
    if (!PyFunction_Check(loads) || PyFunction_GET_GLOBALS(loads) != PyModule_GetDict(json)) return nullptr;
    auto* code = reinterpret_cast<PyCodeObject*>(PyFunction_GET_CODE(loads));
    if (!text_equals(code->co_name, "loads") || PyFunction_GET_DEFAULTS(loads) != nullptr) return nullptr;
    if (!keyword_defaults_are_none(loads)) return nullptr;

    Ref decoder = item(PyFunction_GET_GLOBALS(loads), "_default_decoder");
    if (!decoder) return nullptr;
    PyTypeObject* type = Py_TYPE(decoder.get());
    Ref type_name = Ref::steal(PyType_GetQualName(type));
    Ref module_name = Ref::steal(PyType_GetModuleName(type));
    if (!type_name || !module_name) {
        PyErr_Clear();
        return nullptr;
    }
    if (!text_equals(type_name.get(), "JSONDecoder") || !text_equals(module_name.get(), "json.decoder")) return nullptr;
    Ref decoder_module = imported_module(module_name.get());
    Ref attributes = own_attributes(decoder.get());
    if (!decoder_module || !attributes) return nullptr;
    Ref decode = decoder_method(reinterpret_cast<PyObject*>(type), "decode", decoder_module.get());
    Ref raw_decode = decoder_method(reinterpret_cast<PyObject*>(type), "raw_decode", decoder_module.get());
    Ref scanner = item(attributes.get(), "scan_once");
    if (!decode || !raw_decode || !scanner || !is_default_scanner(scanner.get())) return nullptr;
    if (!decoder_state_is(decoder.get(), scanner.get())) return nullptr;
    return new LoadsPath{Function(loads), std::move(decoder), Ref::borrow(reinterpret_cast<PyObject*>(type)),
                         Function(decode.get()), Function(raw_decode.get()), std::move(scanner)};
}

// Whether loads still runs through the path kept.
bool runs_through(const LoadsPath& path, PyObject* loads) {
    if (!path.loads.is(loads) || !keyword_defaults_are_none(loads)) return false;
    Ref decoder = item(PyFunction_GET_GLOBALS(loads), "_default_decoder");
    if (decoder.get() != path.decoder.get()) return false;
    PyObject* type = reinterpret_cast<PyObject*>(Py_TYPE(decoder.get()));
    if (type != path.decoder_type.get()) return false;
    Ref methods = class_attributes(type);
    return path.decode.is(item(methods.get(), "decode").get()) &&
           path.raw_decode.is(item(methods.get(), "raw_decode").get()) &&
           decoder_state_is(decoder.get(), path.scanner.get());
}

}  // namespace

bool is_standard_loads(PyObject* json, PyObject* loads) {
    if (kept != nullptr && runs_through(*kept, loads)) return true;
    LoadsPath* found = find_default_path(json, loads);
    if (found == nullptr) return false;
    delete kept;
    kept = found;
    return true;
}

}  // namespace tabrix::py
