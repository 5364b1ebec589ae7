/*
 * Defines the Python Service type, which owns one Book inside a BookSlot and exposes adding,
 * copying and finding sheets, a sheet list, a repr and JSON or dict export. Each method binds its
 * Python arguments against a compile-time signature and then runs a lambda on the payload. Lambdas
 * that touch the book go through the slot's change or read helpers, so the service's lock is held
 * only around the book call, and the Python result is built from the value that call returns. The
 * export methods and document_source instead hand out the book together with a pointer to that
 * lock, and a plain Book object gets a null lock pointer.
 */
#include "bindings/frame/members.hpp"
#include "bindings/structs/book.hpp"
#include "bindings/structs/classes.hpp"
#include "bindings/structs/document.hpp"
#include "bindings/structs/sheet.hpp"

namespace tabrix::py {
namespace {

// The service's book behind the service's own lock; the slot is filled once
// and never replaced.
class BookSlot : public SharedRecord {
public:
    // Each service starts with its own freshly made book, and no constructor argument reaches it.
    BookSlot() : book_(Shared<Book>::make()) {}

    // Runs `use` on the book with the service's lock held: a write lock for
    // changes of the sheet list, a read lock otherwise.
    template <class Use>
    auto change(Use use) const {
        // ChangeLock is built from the slot itself rather than from lock(), unlike read. The auto
        // return type strips references, so whatever use returns is copied out while the lock is
        // still held.
        ChangeLock lock(*this);
        return use(*book_);
    }
    template <class Use>
    auto read(Use use) const {
        ReadLock lock(this->lock());
        return use(*book_);
    }
    // For a walk of the book, which takes the service's lock itself.
    const Book& book() const { return *book_; }

private:
    Shared<Book> book_;
};

struct ServicePayload {
    PyObject* conn_db = nullptr;  // owned; kept by identity and never used
    Shared<BookSlot> slot;
};

struct ServiceClass {
    using Payload = ServicePayload;
    static constexpr const char* name = "Service";
    static inline PyTypeObject* type = nullptr;
};

// conn_db is the only parameter and has no default, so calling Service() with no argument fails in
// bind.
constexpr auto new_service_signature = signature("Service.__new__", Param{"conn_db"});

PyObject* new_service(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
    Arguments call(new_service_signature);
    PyObject* conn_db = nullptr;
    // If either step fails, construction ends before anything is allocated.
    if (!call.bind(args, kwargs) || !call.convert(conn_db)) return nullptr;
    // guarded runs the factory and gives back the empty Shared passed as its second argument when
    // it fails. The slot is made before tp_alloc, so a failure leaves no half-built Python object
    // to tear down.
    Shared<BookSlot> slot = guarded([] { return Shared<BookSlot>::make(); }, Shared<BookSlot>());
    if (!slot) return nullptr;
    // The payload and the borrow counter are built in place only after tp_alloc succeeds, and
    // until then the object's memory holds no C++ objects.
    PyObject* self = type->tp_alloc(type, 0);
    if (self == nullptr) return nullptr;
    auto* object = object_of<ServiceClass>(self);
    // Py_NewRef takes the service's own reference to conn_db, which clear_service later drops; the
    // slot handle is moved in.
    new (&object->payload) ServicePayload{Py_NewRef(conn_db), std::move(slot)};
    // The object starts with no outstanding borrows.
    new (&object->borrows) BorrowCounter(0);
    return self;
}

int traverse_service(PyObject* self, visitproc visit, void* arg) {
    // A heap type with GC must visit its type, because each instance holds a reference to it.
    Py_VISIT(Py_TYPE(self));
    // conn_db is the only Python reference visited here; the book slot is not visited.
    Py_VISIT(object_of<ServiceClass>(self)->payload.conn_db);
    return 0;
}

int clear_service(PyObject* self) {
    // Py_CLEAR nulls the field before dropping the reference, so the second call that dealloc
    // makes after the collector may already have cleared does nothing.
    Py_CLEAR(object_of<ServiceClass>(self)->payload.conn_db);
    return 0;
}

void dealloc_service(PyObject* self) {
    // Untracking first keeps the collector from traversing the object while it is being torn down.
    PyObject_GC_UnTrack(self);
    clear_service(self);
    dealloc<ServiceClass>(self);
}

PyObject* conn_db_of(const ServicePayload& service) { return Py_NewRef(service.conn_db); }

PyObject* sheets_of(const ServicePayload& service) {
    // The sheet list is copied out under the read lock and turned into Python objects only after
    // the lock is released.
    return sheet_list<SheetClass>(service.slot->read([](const Book& book) { return book.sheets(); }));
}

// Both attributes are read-only because no setter is given.
PyGetSetDef service_attributes[] = {
    {"_conn_db", property<ServiceClass, conn_db_of>, nullptr, nullptr, nullptr},
    {"_sheets", property<ServiceClass, sheets_of>, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

constexpr auto summary_0_signature =
    signature_with_extra_keywords("Service.summary_0", Param{"sheets", Pass::positional_only});

TABRIX_METHOD(summary_0) {
    return call_method<ServiceClass, ListObject>(summary_0_signature, self, args, nargsf, kwnames,
                                                 [](ServicePayload&, ListObject) -> PyObject* {
                                                     PyErr_SetString(PyExc_NotImplementedError,
                                                                     "Method 'summary_0' is not implemented");
                                                     return nullptr;
                                                 });
}

constexpr auto fmt_0_signature = signature_with_extra_keywords("Service._fmt_0");

TABRIX_METHOD(fmt_0) {
    return call_method<ServiceClass>(fmt_0_signature, self, args, nargsf, kwnames, [](ServicePayload&) -> PyObject* {
        PyErr_SetString(PyExc_NotImplementedError, "Method 'fmt_0' is not implemented");
        return nullptr;
    });
}

// The "visible" default shown in the signature and the one in the defaults tuple passed to
// call_method_with must stay in step.
constexpr auto add_sheet_signature =
    signature("Service._add_sheet", Param{"name"}, Param{"sheet_state", "\"visible\""});

TABRIX_METHOD(add_sheet) {
    return call_method_with<ServiceClass>(
        add_sheet_signature, self, args, nargsf, kwnames,
        std::tuple<std::string_view, std::string_view>(std::string_view(), "visible"),
        [](ServicePayload& service, std::string_view name, std::string_view state) {
            // The write lock is held only while the book adds the sheet, and wrap_made receives
            // that result through its factory lambda.
            return wrap_made<SheetClass>(
                [&] { return service.slot->change([&](Book& book) { return book.add_sheet(name, state); }); });
        });
}

constexpr auto copy_sheet_signature = signature("Service._copy_sheet", Param{"sheet"});

TABRIX_METHOD(copy_sheet) {
    // The source sheet arrives as a Borrowed held by call_method for the whole call, so its
    // payload stays valid while the service's write lock is taken and the book copies it.
    return call_method<ServiceClass, Borrowed<SheetClass>>(
        copy_sheet_signature, self, args, nargsf, kwnames, [](ServicePayload& service, Borrowed<SheetClass>& sheet) {
            return wrap_made<SheetClass>(
                [&] { return service.slot->change([&](Book& book) { return book.copy_sheet(sheet.payload()); }); });
        });
}

constexpr auto get_sheet_index_signature = signature("Service._get_sheet_index", Param{"idx"});

TABRIX_METHOD(get_sheet_index) {
    return call_method<ServiceClass, std::int32_t>(
        get_sheet_index_signature, self, args, nargsf, kwnames, [](ServicePayload& service, std::int32_t idx) {
            // idx is converted to a 32-bit signed integer first. The lookup runs under the read
            // lock, and its result is wrapped afterwards.
            auto sheet = service.slot->read([&](const Book& book) { return book.get_sheet_index(idx); });
            return sheet_or_none<SheetClass>(std::move(sheet));
        });
}

constexpr auto get_sheet_name_signature = signature("Service._get_sheet_name", Param{"name"});

TABRIX_METHOD(get_sheet_name) {
    return call_method<ServiceClass, std::string_view>(
        get_sheet_name_signature, self, args, nargsf, kwnames, [](ServicePayload& service, std::string_view name) {
            auto sheet = service.slot->read([&](const Book& book) { return book.get_sheet_name(name); });
            return sheet_or_none<SheetClass>(std::move(sheet));
        });
}

constexpr auto to_json_signature = signature("Service.to_json");
constexpr auto to_dict_signature = signature("Service.to_dict");

// The lock pointer is passed instead of the lock being taken here, so document_text locks as it
// walks the book.
PyObject* to_json(const ServicePayload& service) { return document_text(service.slot->book(), &service.slot->lock()); }

PyObject* to_dict(const ServicePayload& service) { return document_dict(service.slot->book(), &service.slot->lock()); }

// The table ends with the all-null entry CPython uses to find its end.
PyMethodDef service_methods[] = {
    fast_method<summary_0_signature>(summary_0),
    fast_method<fmt_0_signature>(fmt_0),
    fast_method<add_sheet_signature>(add_sheet),
    fast_method<copy_sheet_signature>(copy_sheet),
    fast_method<get_sheet_index_signature>(get_sheet_index),
    fast_method<get_sheet_name_signature>(get_sheet_name),
    method_without_arguments<ServiceClass, to_json, to_json_signature>(),
    method_without_arguments<ServiceClass, to_dict, to_dict_signature>(),
    {nullptr, nullptr, 0, nullptr},
};

// Shows the type of the object itself, so a subclass shows its own name.
PyObject* service_repr(PyObject* self) {
    Borrowed<ServiceClass> me;
    // Shared access is enough because the repr only reads, and a failed acquire returns nullptr.
    if (!me.acquire(self, Access::shared)) return nullptr;
    const std::size_t count = me.payload().slot->read([](const Book& book) { return book.sheet_count(); });
    // PyType_GetQualName returns a new reference, which is stolen into Ref so it is released on
    // every path. With two sheets the text reads "Service, sheets: 2".
    Ref type_name = Ref::steal(PyType_GetQualName(Py_TYPE(self)));
    if (!type_name) return nullptr;
    return PyUnicode_FromFormat("%U, sheets: %zu", type_name.get(), count);
}

PyType_Slot service_slots[] = {
    {Py_tp_new, reinterpret_cast<void*>(new_service)},
    {Py_tp_dealloc, reinterpret_cast<void*>(dealloc_service)},
    {Py_tp_traverse, reinterpret_cast<void*>(traverse_service)},
    {Py_tp_clear, reinterpret_cast<void*>(clear_service)},
    {Py_tp_repr, reinterpret_cast<void*>(service_repr)},
    {Py_tp_getset, service_attributes},
    {Py_tp_methods, service_methods},
    {Py_tp_doc, const_cast<char*>(text_signature<new_service_signature, Shown::constructor>())},
    {0, nullptr},
};

// BASETYPE allows Python subclasses, which document_source still accepts through
// PyObject_TypeCheck. HAVE_GC pairs with the traverse and clear slots.
PyType_Spec service_spec = {
    "tabrix.Service", sizeof(Object<ServiceClass>), 0,
    Py_TPFLAGS_DEFAULT | Py_TPFLAGS_IMMUTABLETYPE | Py_TPFLAGS_BASETYPE | Py_TPFLAGS_HAVE_GC, service_slots};

}  // namespace

PyTypeObject* create_service_type() { return create_type<ServiceClass>(service_spec); }

// Here, where the service's insides are known.
std::optional<DocumentSource> document_source(PyObject* object) {
    // A plain Book is checked first and carries no lock pointer.
    if (PyObject_TypeCheck(object, BookClass::type))
        return DocumentSource{object_of<BookClass>(object)->payload.get(), nullptr};
    // Any object that is neither a Book nor a Service gives nullopt.
    if (!PyObject_TypeCheck(object, ServiceClass::type)) return std::nullopt;
    const BookSlot& slot = *object_of<ServiceClass>(object)->payload.slot;
    // The service's book is paired with its lock so that the caller can lock around its walk.
    return DocumentSource{&slot.book(), &slot.lock()};
}

}  // namespace tabrix::py
