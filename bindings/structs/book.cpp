/*
 * Defines the Python type tabrix.Book around a shared Book payload. Book() takes no arguments and
 * makes an empty shared Book. The sheets attribute and the add, copy and lookup methods hand back
 * SheetClass objects, and to_json and to_dict turn the whole book into a text or a dict. The
 * attribute, method and slot tables all feed book_spec, which create_book_type passes to
 * create_type.
 */
#include "bindings/structs/book.hpp"

#include "bindings/frame/members.hpp"
#include "bindings/structs/classes.hpp"
#include "bindings/structs/document.hpp"
#include "bindings/structs/sheet.hpp"

namespace tabrix::py {
namespace {

// Book() takes no parameters: new_book binds the call against this empty signature and returns
// nullptr when bind fails.
constexpr Signature<0> new_book_signature{"Book.__new__", {}};

PyObject* new_book(PyTypeObject*, PyObject* args, PyObject* kwargs) {
    Arguments call(new_book_signature);
    if (!call.bind(args, kwargs)) return nullptr;
    // The requested type argument is ignored, so the object is always wrapped as BookClass. Making
    // the Book runs inside guarded, whose fallback result on failure is a null PyObject*.
    return guarded([] { return wrap<BookClass>(Shared<Book>::make()); }, static_cast<PyObject*>(nullptr));
}

// Read-only getter: each read builds a fresh list from the book's current sheets, so later
// add_sheet calls are not seen in a list already returned.
PyObject* sheets_of(const Shared<Book>& book) { return sheet_list<SheetClass>(book->sheets()); }

PyGetSetDef book_attributes[] = {
    {"sheets", property<BookClass, sheets_of>, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// name has no default, so it is required. sheet_state defaults to "visible" in the Python
// signature.
constexpr auto add_sheet_signature = signature("Book.add_sheet", Param{"name"}, Param{"sheet_state", "\"visible\""});

TABRIX_METHOD(add_sheet) {
    // The tuple holds the C++ defaults and must match the signature above. The empty name is never
    // used, because the Python name is required, and "visible" here mirrors sheet_state's default.
    return call_method_with<BookClass>(add_sheet_signature, self, args, nargsf, kwnames,
                                       std::tuple<std::string_view, std::string_view>(std::string_view(), "visible"),
                                       [](Book& book, std::string_view name, std::string_view state) {
                                           // The sheet is made inside wrap_made's lambda, so a
                                           // failure in add_sheet reaches wrap_made rather than
                                           // escaping the binding.
                                           return wrap_made<SheetClass>([&] { return book.add_sheet(name, state); });
                                       });
}

constexpr auto copy_sheet_signature = signature("Book.copy_sheet", Param{"sheet"});

TABRIX_METHOD(copy_sheet) {
    return call_method<BookClass, Borrowed<SheetClass>>(
        copy_sheet_signature, self, args, nargsf, kwnames, [](Book& book, Borrowed<SheetClass>& sheet) {
            // sheet.payload() is the Shared<Sheet> behind the borrowed Python Sheet. The copy
            // comes back as a new Sheet object, not as the argument.
            return wrap_made<SheetClass>([&] { return book.copy_sheet(sheet.payload()); });
        });
}

constexpr auto get_sheet_index_signature = signature("Book.get_sheet_index", Param{"idx"});

TABRIX_METHOD(get_sheet_index) {
    // idx is converted to a 32-bit signed integer before the lookup. sheet_or_none turns a missing
    // sheet into None instead of raising.
    return call_method<BookClass, std::int32_t>(
        get_sheet_index_signature, self, args, nargsf, kwnames,
        [](Book& book, std::int32_t idx) { return sheet_or_none<SheetClass>(book.get_sheet_index(idx)); });
}

constexpr auto get_sheet_name_signature = signature("Book.get_sheet_name", Param{"name"});

TABRIX_METHOD(get_sheet_name) {
    // Lookup by name follows the same None-on-missing rule as get_sheet_index.
    return call_method<BookClass, std::string_view>(get_sheet_name_signature, self, args, nargsf, kwnames,
                                                    [](Book& book, std::string_view name) {
                                                        return sheet_or_none<SheetClass>(book.get_sheet_name(name));
                                                    });
}

constexpr auto to_json_signature = signature("Book.to_json");
constexpr auto to_dict_signature = signature("Book.to_dict");

// Both conversions cover the whole book at once and pass nullptr as the second argument.
PyObject* to_json(const Shared<Book>& book) { return document_text(*book, nullptr); }

PyObject* to_dict(const Shared<Book>& book) { return document_dict(*book, nullptr); }

// The four sheet methods use the fast calling convention with their signatures. to_json and
// to_dict take no arguments.
PyMethodDef book_methods[] = {
    fast_method<add_sheet_signature>(add_sheet),
    fast_method<copy_sheet_signature>(copy_sheet),
    fast_method<get_sheet_index_signature>(get_sheet_index),
    fast_method<get_sheet_name_signature>(get_sheet_name),
    method_without_arguments<BookClass, to_json, to_json_signature>(),
    method_without_arguments<BookClass, to_dict, to_dict_signature>(),
    {nullptr, nullptr, 0, nullptr},
};

// For a book with two sheets this gives "Book, sheets: 2".
std::string book_repr(const Book& book) { return "Book, sheets: " + std::to_string(book.sheet_count()); }

PyType_Slot book_slots[] = {
    {Py_tp_new, reinterpret_cast<void*>(new_book)},
    {Py_tp_dealloc, reinterpret_cast<void*>(dealloc<BookClass>)},
    {Py_tp_repr, reinterpret_cast<void*>(repr<BookClass, book_repr>)},
    {Py_tp_getset, book_attributes},
    {Py_tp_methods, book_methods},
    {Py_tp_doc, const_cast<char*>(text_signature<new_book_signature, Shown::constructor>())},
    {0, nullptr},
};

// The object size comes from Object<BookClass>. Py_TPFLAGS_IMMUTABLETYPE stops Python code from
// setting attributes on the type itself.
PyType_Spec book_spec = {"tabrix.Book", sizeof(Object<BookClass>), 0, Py_TPFLAGS_DEFAULT | Py_TPFLAGS_IMMUTABLETYPE,
                         book_slots};

}  // namespace

// Per classes.hpp, this runs once, at module initialisation.
PyTypeObject* create_book_type() { return create_type<BookClass>(book_spec); }

}  // namespace tabrix::py
