// Arrow tables out: a sheet's cells laid out as an Arrow record batch, handed
// over through PyCapsules (the Arrow PyCapsule interface).
#include <memory>

#include "bindings/files/data.hpp"
#include "bindings/frame/call.hpp"
#include "bindings/frame/errors.hpp"
#include "bindings/frame/gil.hpp"
#include "bindings/frame/members.hpp"
#include "bindings/frame/object.hpp"
#include "bindings/structs/sheet.hpp"
#include "core/arrow/table_stream.hpp"
#include "core/structs/frozen_sheet.hpp"

namespace tabrix::py {
namespace {

using arrow::ExportedTable;

// Traits of the ArrowTable Python type, whose objects each hold a shared, read-only ExportedTable.
struct ArrowTableClass {
    using Payload = std::shared_ptr<const ExportedTable>;
    static constexpr const char* name = "ArrowTable";
    static inline PyTypeObject* type = nullptr;
};

// The capsule names that consumers check, as fixed by the Arrow PyCapsule interface.
constexpr const char* kSchemaCapsule = "arrow_schema";
constexpr const char* kStreamCapsule = "arrow_array_stream";

// A capsule's destructor: releases what no consumer took, then frees the struct.
template <class Struct>
void drop_capsule(PyObject* capsule) {
    // The name is chosen by the struct type, so it must match the name capsule_of gave; otherwise
    // GetPointer fails.
    const char* name = std::is_same_v<Struct, ArrowSchema> ? kSchemaCapsule : kStreamCapsule;
    auto* held = static_cast<Struct*>(PyCapsule_GetPointer(capsule, name));
    // A destructor cannot raise, so a name mismatch is reported as unraisable, and the struct is
    // left unfreed.
    if (held == nullptr) {
        PyErr_WriteUnraisable(capsule);
        return;
    }
    // A consumer that took the struct moved it out and nulled its release. Otherwise it is still
    // live and is released here.
    if (held->release != nullptr) held->release(held);
    delete held;
}

// A capsule of a struct filled by fill(Struct*).
template <class Struct, class Fill>
PyObject* capsule_of(const char* name, Fill fill) {
    return guarded(
        [&]() -> PyObject* {
            // The struct lives on the heap so the capsule can own it. If fill throws, the
            // unique_ptr frees it.
            auto held = std::make_unique<Struct>();
            fill(held.get());
            PyObject* capsule = PyCapsule_New(held.get(), name, drop_capsule<Struct>);
            if (capsule == nullptr) {
                // Creating the capsule failed, so the filled struct is released here and then
                // freed by the unique_ptr.
                held->release(held.get());
                return nullptr;
            }
            // From here the capsule's destructor owns the struct.
            held.release();
            return capsule;
        },
        static_cast<PyObject*>(nullptr));
}

PyObject* arrow_c_schema(PyObject* self, PyObject*) {
    // Each call makes a new capsule from the same shared table, so the schema can be asked for
    // more than once.
    const auto& table = object_of<ArrowTableClass>(self)->payload;
    return capsule_of<ArrowSchema>(kSchemaCapsule, [&](ArrowSchema* out) { arrow::export_schema(table, out); });
}

constexpr auto arrow_c_stream_signature =
    signature("ArrowTable.__arrow_c_stream__", Param{"requested_schema", "None"});

// A requested schema may be ignored, as the interface allows: the table's
// own types are given.
PyObject* arrow_c_stream(PyObject* self, PyObject* const* args, Py_ssize_t nargsf, PyObject* kwnames) {
    PyObject* requested = nullptr;
    // `requested` is bound only so that the call accepts it. It is never read.
    if (!bind(arrow_c_stream_signature.view(), args, nargsf, kwnames, &requested)) return nullptr;
    const auto& table = object_of<ArrowTableClass>(self)->payload;
    return capsule_of<ArrowArrayStream>(kStreamCapsule,
                                        [&](ArrowArrayStream* out) { arrow::export_stream(table, out); });
}

// Row and column counts are cast to Py_ssize_t to match the %zd format.
PyObject* table_repr(PyObject* self) {
    const auto& table = *object_of<ArrowTableClass>(self)->payload;
    return PyUnicode_FromFormat("<tabrix ArrowTable: %zd rows, %zd columns>", static_cast<Py_ssize_t>(table.rows()),
                                static_cast<Py_ssize_t>(table.columns().size()));
}

PyMethodDef methods[] = {
    {"__arrow_c_schema__", arrow_c_schema, METH_NOARGS,
     "__arrow_c_schema__($self, /)\n--\n\nThe table's schema as a PyCapsule of an ArrowSchema."},
    fast_method<arrow_c_stream_signature, Shown::method, "The table as a PyCapsule of an ArrowArrayStream.">(
        arrow_c_stream),
    {nullptr, nullptr, 0, nullptr},
};

// The table of a Sheet, or of a ReadableSheet; null, with no error, for
// anything else.
const Sheet* sheet_of(PyObject* object) {
    // A Sheet's payload is reached through get(), and a ReadableSheet's through sheet().
    if (PyObject_TypeCheck(object, SheetClass::type)) return object_of<SheetClass>(object)->payload.get();
    if (PyObject_TypeCheck(object, ReadableSheetClass::type)) {
        return &object_of<ReadableSheetClass>(object)->payload->sheet();
    }
    return nullptr;
}

}  // namespace

// Has no constructor slot for Python callers; its objects come from to_arrow through wrap.
PyTypeObject* create_arrow_table_type() {
    static PyType_Slot slots[] = {
        {Py_tp_new, reinterpret_cast<void*>(no_constructor<ArrowTableClass>)},
        {Py_tp_dealloc, reinterpret_cast<void*>(dealloc<ArrowTableClass>)},
        {Py_tp_repr, reinterpret_cast<void*>(table_repr)},
        {Py_tp_methods, methods},
        {Py_tp_doc, const_cast<char*>("A sheet's cells as an Arrow table, made by to_arrow.")},
        {0, nullptr},
    };
    static PyType_Spec type_spec = {"tabrix.ArrowTable", sizeof(Object<ArrowTableClass>), 0,
                                    Py_TPFLAGS_DEFAULT | Py_TPFLAGS_IMMUTABLETYPE, slots};
    return create_type<ArrowTableClass>(type_spec);
}

PyObject* to_arrow(PyObject*, PyObject* const* args, Py_ssize_t nargsf, PyObject* kwnames) {
    Arguments call(to_arrow_signature);
    PyObject* source = nullptr;
    bool header = true;
    if (!call.bind(args, nargsf, kwnames) || !call.convert(source, header)) return nullptr;
    const Sheet* sheet = sheet_of(source);
    if (sheet == nullptr) {
        raise_cannot_convert(source, "Sheet");
        name_argument_in_error("sheet");
        return nullptr;
    }
    // Keeps `source` alive during the walk, because `sheet` points into its payload.
    Ref keep = Ref::borrow(source);  // the sheet lives while the walk reads it
    return guarded(
        [&]() -> PyObject* {
            // Through walk_model, no change runs while the cells are read.
            std::optional<std::shared_ptr<const ExportedTable>> table =
                walk_model(worth_watching(sheet->cell_count()), [&] {
                    const LoneSheetWalk walk(*sheet);
                    return ExportedTable::of_sheet(walk.sheet(), header);
                });
            // An empty result from walk_model makes the call return null.
            if (!table) return nullptr;
            return wrap<ArrowTableClass>(std::move(*table));
        },
        static_cast<PyObject*>(nullptr));
}

}  // namespace tabrix::py
