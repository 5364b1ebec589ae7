/*
 * Exposes a shared Finder over a list of sheets to Python in two ways: as the class
 * tabrix.readable.Finder and as the module function create_finder. Both convert their `sheets`
 * argument to a ListObject, read each item into a sheet record with read_sheet, and wrap a
 * Shared<Finder> made from the records. create_finder builds that Finder with the interpreter lock
 * released; the constructor builds it with the lock held. Each method binds its arguments through
 * a constexpr signature, runs one Finder query, and turns the result into ReadableSheet objects, a
 * list of them, or None; name and pattern searches over many sheets can be stopped by Ctrl-C.
 */
#include "bindings/frame/gil.hpp"
#include "bindings/frame/members.hpp"
#include "bindings/structs/classes.hpp"
#include "bindings/structs/readable/reader.hpp"
#include "bindings/structs/sheet.hpp"
#include "core/structs/finder.hpp"

namespace tabrix::py {
namespace {

// Each Finder object holds a Shared<Finder> payload, so an object made by wrap_finder shares its
// Finder with the code that passed it in.
struct FinderClass {
    using Payload = Shared<Finder>;
    static constexpr const char* name = "Finder";
    static inline PyTypeObject* type = nullptr;
};

// Reads every item of the list into a sheet record, in order, with the
// interpreter lock held (the reader calls into the interpreter).
std::optional<std::vector<Shared<Sheet>>> read_sheets(const ListObject& sheets) {
    // The list is copied into a tuple first because read_sheet may run Python code (attribute
    // lookups) that could change the list; the loop then indexes a sequence of fixed size.
    Ref items = Ref::steal(PySequence_Tuple(sheets.object));
    if (!items) return std::nullopt;
    std::vector<Shared<Sheet>> read;
    read.reserve(static_cast<std::size_t>(PyTuple_GET_SIZE(items.get())));
    for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(items.get()); ++i) {
        Shared<Sheet> sheet = read_sheet(PyTuple_GET_ITEM(items.get(), i));
        // The first item that cannot be read stops the whole read; read_sheet has already set the
        // error, and the records read so far are dropped.
        if (!sheet) return std::nullopt;
        read.push_back(std::move(sheet));
    }
    return read;
}

constexpr auto new_finder_signature = signature("Finder.__new__", Param{"sheets"});

// The type argument is unused: the type lacks Py_TPFLAGS_BASETYPE, so the only type that can get
// here is FinderClass's own.
PyObject* new_finder(PyTypeObject*, PyObject* args, PyObject* kwargs) {
    Arguments call(new_finder_signature);
    ListObject sheets;
    if (!call.bind(args, kwargs) || !call.convert(sheets)) return nullptr;
    return guarded(
        [&]() -> PyObject* {
            auto read = read_sheets(sheets);
            if (!read) return nullptr;
            // Unlike create_finder, this builds the Finder with the interpreter lock still held.
            return wrap<FinderClass>(Shared<Finder>::make(std::move(*read)));
        },
        static_cast<PyObject*>(nullptr));
}

constexpr auto create_finder_signature = signature("create_finder", Param{"sheets"});

PyObject* create_finder(PyObject*, PyObject* const* args, Py_ssize_t nargsf, PyObject* kwnames) {
    Arguments call(create_finder_signature);
    ListObject sheets;
    if (!call.bind(args, nargsf, kwnames) || !call.convert(sheets)) return nullptr;
    return guarded(
        [&]() -> PyObject* {
            auto read = read_sheets(sheets);
            // A failed read leaves read_sheet's error set and returns null to the caller.
            if (!read) return nullptr;
            // The records are no interpreter objects: the finder is built
            // with the interpreter lock released.
            auto finder = without_interpreter_lock([&] { return Shared<Finder>::make(std::move(*read)); });
            return wrap<FinderClass>(std::move(finder));
        },
        static_cast<PyObject*>(nullptr));
}

// Each access to `sheets` builds a new list of ReadableSheet objects over the finder's sheets.
PyObject* sheets_of(const Shared<Finder>& finder) { return sheet_list<ReadableSheetClass>(finder->sheets()); }

PyGetSetDef finder_attributes[] = {
    {"sheets", property<FinderClass, sheets_of>, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// A single found sheet becomes a ReadableSheet, or None when the handle is empty.
PyObject* to_python_sheets(Shared<FrozenSheet> sheet) {
    return sheet_or_none<ReadableSheetClass>(std::move(sheet));
}

PyObject* to_python_sheets(std::vector<Shared<FrozenSheet>> sheets) {
    return sheet_list<ReadableSheetClass>(std::move(sheets));
}

// A pattern the engine refuses, or gives up on, is an internal failure.
PyObject* to_python_sheets(Result<Shared<FrozenSheet>> found) {
    // The engine's error text becomes the message of the internal failure, and null is returned
    // with that error set.
    if (!found) {
        raise_internal_failure(found.error());
        return nullptr;
    }
    return to_python_sheets(std::move(*found));
}

// What search() -> (a sheet, a list of them, or a Result) finds, as Python
// objects; a search over many sheets can be stopped by Ctrl-C.
template <class Search>
PyObject* found_sheets(const Finder& finder, Search search) {
    // The first argument false keeps the interpreter lock during the search;
    // worth_watching(sheet_count) decides whether to watch for Ctrl-C. An empty optional means the
    // search was stopped, and null is returned.
    auto found = interruptible(false, worth_watching(finder.sheet_count()), search);
    return found ? to_python_sheets(std::move(*found)) : nullptr;
}

constexpr auto get_sheet_index_signature = signature("Finder.get_sheet_index", Param{"idx"});

TABRIX_METHOD(get_sheet_index) {
    return call_method<FinderClass, std::int32_t>(
        get_sheet_index_signature, self, args, nargsf, kwnames,
        [](Finder& finder, std::int32_t idx) {
            // A single index lookup, so it runs directly without Ctrl-C watching; an index with no
            // sheet gives None.
            return sheet_or_none<ReadableSheetClass>(finder.get_sheet_index(idx));
        });
}

constexpr auto get_sheets_without_names_signature = signature("Finder.get_sheets_without_names", Param{"name_list"});

TABRIX_METHOD(get_sheets_without_names) {
    return call_method<FinderClass, std::vector<std::string>>(
        get_sheets_without_names_signature, self, args, nargsf, kwnames,
        [](Finder& finder, const std::vector<std::string>& names) {
            return found_sheets(finder, [&] { return finder.get_sheets_without_names(names); });
        });
}

constexpr auto get_sheets_with_names_signature = signature("Finder.get_sheets_with_names", Param{"name_list"});

TABRIX_METHOD(get_sheets_with_names) {
    return call_method<FinderClass, std::vector<std::string>>(
        get_sheets_with_names_signature, self, args, nargsf, kwnames,
        [](Finder& finder, const std::vector<std::string>& names) {
            return found_sheets(finder, [&] { return finder.get_sheets_with_names(names); });
        });
}

constexpr auto find_sheet_by_name_signature = signature("Finder.find_sheet_by_name", Param{"name"});

TABRIX_METHOD(find_sheet_by_name) {
    return call_method<FinderClass, std::string_view>(
        find_sheet_by_name_signature, self, args, nargsf, kwnames, [](Finder& finder, std::string_view name) {
            return found_sheets(finder, [&] { return finder.find_sheet_by_name(name); });
        });
}

constexpr auto find_sheet_by_regex_signature = signature("Finder.find_sheet_by_regex", Param{"pattern"});

TABRIX_METHOD(find_sheet_by_regex) {
    return call_method<FinderClass, std::string_view>(
        find_sheet_by_regex_signature, self, args, nargsf, kwnames,
        [](Finder& finder, std::string_view pattern) -> PyObject* {
            return found_sheets(finder, [&] { return finder.find_sheet_by_regex(pattern); });
        });
}

PyMethodDef finder_methods[] = {
    fast_method<get_sheet_index_signature>(get_sheet_index),
    fast_method<get_sheets_without_names_signature>(get_sheets_without_names),
    fast_method<get_sheets_with_names_signature>(get_sheets_with_names),
    fast_method<find_sheet_by_name_signature>(find_sheet_by_name),
    fast_method<find_sheet_by_regex_signature>(find_sheet_by_regex),
    {nullptr, nullptr, 0, nullptr},
};

// For example, a finder over three sheets shows as "Finder, sheets: 3".
std::string finder_repr(const Finder& finder) { return "Finder, sheets: " + std::to_string(finder.sheet_count()); }

PyType_Slot finder_slots[] = {
    {Py_tp_new, reinterpret_cast<void*>(new_finder)},
    {Py_tp_dealloc, reinterpret_cast<void*>(dealloc<FinderClass>)},
    {Py_tp_repr, reinterpret_cast<void*>(repr<FinderClass, finder_repr>)},
    {Py_tp_getset, finder_attributes},
    {Py_tp_methods, finder_methods},
    {Py_tp_doc, const_cast<char*>(text_signature<new_finder_signature, Shown::constructor>())},
    {0, nullptr},
};

// Immutable, and not subclassable because the flags omit Py_TPFLAGS_BASETYPE.
PyType_Spec finder_spec = {"tabrix.readable.Finder", sizeof(Object<FinderClass>), 0,
                           Py_TPFLAGS_DEFAULT | Py_TPFLAGS_IMMUTABLETYPE, finder_slots};

}  // namespace

// Lets other binding code hand an existing Finder to Python without reading any sheets.
PyObject* wrap_finder(Shared<Finder> finder) { return wrap<FinderClass>(std::move(finder)); }

PyTypeObject* create_finder_type() { return create_type<FinderClass>(finder_spec); }

// The module-level entry point; unlike Finder(...), it releases the lock while building.
PyMethodDef create_finder_function =
    fast_function<create_finder_signature>(create_finder);

}  // namespace tabrix::py
