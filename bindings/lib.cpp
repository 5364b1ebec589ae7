#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <span>

#include "bindings/files/data.hpp"
#include "bindings/files/functions.hpp"
#include "bindings/files/reading.hpp"
#include "bindings/frame/call.hpp"
#include "bindings/frame/errors.hpp"
#include "bindings/frame/gil.hpp"
#include "bindings/frame/members.hpp"
#include "bindings/frame/result.hpp"
#include "bindings/structs/classes.hpp"
#include "bindings/structs/loading.hpp"
#include "bindings/text/number_format.hpp"
#include "core/structs/sheet.hpp"
#include "core/utils.hpp"

namespace tabrix::py {
namespace {

constexpr std::string_view kVersion = TABRIX_VERSION;  // pyproject.toml's, from the build
// Where the submodule is found on import; its own __name__ stays "readable".
constexpr const char* kReadableModule = "tabrix.readable";
// Private: the package re-exports what it offers, and _tabrix stays as it is.
constexpr const char* kLoadingModule = "tabrix._loading";
// The package's writers: found on import by the package alone, never an
// attribute of this module.
constexpr const char* kFilesModule = "tabrix._files";
// The package's readers of spreadsheet files, found the same way.
constexpr const char* kReadingModule = "tabrix._reading";
// Values in bulk, in and out: likewise the package's alone.
constexpr const char* kDataModule = "tabrix._data";
// Hands the package the class of internal failures, which neither of the
// extension's modules shows.
constexpr const char* kErrorsModule = "tabrix._errors";
// What the package's format_value and stylesheets call on.
constexpr const char* kNumberFormatModule = "tabrix._number_format";

PyObject* version(PyObject*, PyObject*) { return to_python(kVersion); }

constexpr auto column_number_to_letter_signature = signature("column_number_to_letter", Param{"col"});

PyObject* column_number_to_letter(PyObject*, PyObject* const* args, Py_ssize_t nargsf, PyObject* kwnames) {
    Arguments call(column_number_to_letter_signature);
    Col col = 0;
    if (!call.bind(args, nargsf, kwnames) || !call.convert(col)) return nullptr;
    return ascii_to_python(column_letters_size(col), [&](char* out) { write_column_letters(out, col); });
}

constexpr auto get_letter_coordinate_signature = signature("get_letter_coordinate", Param{"row"}, Param{"col"});

PyObject* get_letter_coordinate(PyObject*, PyObject* const* args, Py_ssize_t nargsf, PyObject* kwnames) {
    Arguments call(get_letter_coordinate_signature);
    Row row = 0;
    Col col = 0;
    if (!call.bind(args, nargsf, kwnames) || !call.convert(row, col)) return nullptr;
    return ascii_to_python(letter_coordinate_size(row, col),
                           [&](char* out) { write_letter_coordinate(out, row, col); });
}

PyMethodDef functions[] = {
    {"version", version, METH_NOARGS,
     "version()\n--\n\nReturns the version of the underlying brevlin library.\n\nReturns\n-------\nversion : str\n"
     "  The version of the underlying brevlin library.\n"},
    fast_function<column_number_to_letter_signature, "Преобразование номера колонки в букву.">(column_number_to_letter),
    fast_function<get_letter_coordinate_signature, "Преобразование номера колонки в координату.">(
        get_letter_coordinate),
};

// Adds `value` (a new reference, or null after an error) under `name` and
// appends the name to the module's __all__, creating the list on first use.
bool add(PyObject* module, const char* name, PyObject* value) {
    Ref owned = Ref::steal(value);
    if (!owned) return false;
    PyObject* dict = PyModule_GetDict(module);
    PyObject* all = PyDict_GetItemString(dict, "__all__");
    if (all == nullptr) {
        Ref created = Ref::steal(PyList_New(0));
        if (!created || PyDict_SetItemString(dict, "__all__", created.get()) < 0) return false;
        all = created.get();
    }
    Ref key = Ref::steal(PyUnicode_FromString(name));
    if (!key || PyList_Append(all, key.get()) < 0) return false;
    return PyModule_AddObjectRef(module, name, owned.get()) == 0;
}

bool add_class(PyObject* module, const ClassMaker& maker) {
    PyTypeObject* type = maker.create();
    return add(module, maker.name, type ? Py_NewRef(reinterpret_cast<PyObject*>(type)) : nullptr);
}

// `owner` is the functions' __module__: the name under which they are found
// again on import, so that they pickle by reference.
bool add_function(PyObject* module, PyMethodDef& def, const char* owner) {
    Ref module_name = Ref::steal(PyUnicode_FromString(owner));
    return module_name && add(module, def.ml_name, PyCFunction_NewEx(&def, nullptr, module_name.get()));
}

bool register_in_sys_modules(const char* key, PyObject* module) {
    Ref sys = Ref::steal(PyImport_ImportModule("sys"));
    if (!sys) return false;
    Ref modules = Ref::steal(PyObject_GetAttrString(sys.get(), "modules"));
    Ref name = Ref::steal(PyUnicode_FromString(key));
    return modules && name && PyObject_SetItem(modules.get(), name.get(), module) == 0;
}

bool initialise_readable(PyObject* readable) {
    for (const ClassMaker& maker : kReadableClasses) {
        if (!add_class(readable, maker)) return false;
    }
    if (!add_function(readable, create_finder_function, kReadableModule)) return false;
    for (PyMethodDef& def : readable_search_functions()) {
        if (!add_function(readable, def, kReadableModule)) return false;
    }
    return true;
}

bool initialise_loading() {
    Ref loading = Ref::steal(PyModule_New(kLoadingModule));
    if (!loading) return false;
    for (ModuleFunction& function : loading_functions()) {
        if (!add_function(loading.get(), function.def, function.owner)) return false;
    }
    return register_in_sys_modules(kLoadingModule, loading.get());
}

struct NamedType {
    const char* name;
    PyTypeObject* type;  // null after a failure to make it
};

// A private submodule registered in sys.modules under `key`: its functions,
// each shown as a function of `owner` ("tabrix" for those the package
// re-exports), and its classes.
bool initialise_submodule(const char* key, std::span<PyMethodDef> defs, const char* owner,
                          std::initializer_list<NamedType> classes = {}) {
    Ref module = Ref::steal(PyModule_New(key));
    if (!module) return false;
    for (PyMethodDef& def : defs) {
        if (!add_function(module.get(), def, owner)) return false;
    }
    for (const NamedType& named : classes) {
        if (named.type == nullptr ||
            !add(module.get(), named.name, Py_NewRef(reinterpret_cast<PyObject*>(named.type)))) {
            return false;
        }
    }
    return register_in_sys_modules(key, module.get());
}

bool initialise_errors() {
    Ref errors = Ref::steal(PyModule_New(kErrorsModule));
    PyObject* internal_failure = internal_failure_type();
    if (!errors || internal_failure == nullptr ||
        !add(errors.get(), "InternalFailure", Py_NewRef(internal_failure))) {
        return false;
    }
    return register_in_sys_modules(kErrorsModule, errors.get());
}

bool initialise(PyObject* module) {
    if (!find_signal_thread()) return false;
    install_gate_wait();
    if (!add(module, "__version__", to_python(kVersion))) return false;
    for (const ClassMaker& maker : kModuleClasses) {
        if (!add_class(module, maker)) return false;
    }
    for (PyMethodDef& def : functions) {
        if (!add_function(module, def, "_tabrix")) return false;
    }
    if (!add(module, "DEFAULT_ROW_HEIGHT", to_python(kDefaultRowHeight)) ||
        !add(module, "DEFAULT_COLUMN_WIDTH", to_python(kDefaultColumnWidth))) {
        return false;
    }
    Ref readable = Ref::steal(PyModule_New("readable"));
    if (!readable || !initialise_readable(readable.get())) return false;
    return add(module, "readable", Py_NewRef(readable.get())) &&
           register_in_sys_modules(kReadableModule, readable.get()) && initialise_loading() &&
           initialise_submodule(kFilesModule, file_functions(), "tabrix") &&
           initialise_submodule(kReadingModule, reading_functions(), "tabrix") &&
           initialise_submodule(kDataModule, data_functions(), "tabrix", {{"ArrowTable", create_arrow_table_type()}}) &&
           initialise_submodule(kNumberFormatModule, number_format_functions(), kNumberFormatModule) &&
           initialise_errors();
}

PyModuleDef module_def = {
    PyModuleDef_HEAD_INIT, "_tabrix", "",
    0,  // not -1: the interpreter then calls the init function on every import
    nullptr, nullptr, nullptr, nullptr, nullptr,
};

constexpr std::int64_t kNoInterpreter = -1;
std::atomic<std::int64_t> owning_interpreter{kNoInterpreter};
PyObject* the_module = nullptr;

}  // namespace
}  // namespace tabrix::py

PyMODINIT_FUNC PyInit__tabrix() {
    using namespace tabrix::py;
    std::int64_t id = PyInterpreterState_GetID(PyInterpreterState_Get());
    if (id < 0) {
        if (!PyErr_Occurred()) PyErr_SetString(PyExc_SystemError, "attempted to fetch exception but none was set");
        return nullptr;
    }
    std::int64_t owner = kNoInterpreter;
    if (!owning_interpreter.compare_exchange_strong(owner, id) && owner != id) {
        PyErr_SetString(PyExc_ImportError,
                        "_tabrix does not support sub-interpreters: it is already loaded in another interpreter");
        return nullptr;
    }
    if (the_module != nullptr) return Py_NewRef(the_module);
    Ref module = Ref::steal(PyModule_Create(&module_def));
    if (!module || !initialise(module.get())) return nullptr;
    the_module = Py_NewRef(module.get());
    return module.release();
}
