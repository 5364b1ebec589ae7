#include "bindings/structs/book.hpp"

#include "bindings/frame/members.hpp"
#include "bindings/structs/classes.hpp"
#include "bindings/structs/document.hpp"
#include "bindings/structs/sheet.hpp"

namespace tabrix::py {
namespace {

PyObject* new_book(PyTypeObject*, PyObject* args, PyObject* kwargs) {
    static constexpr Signature<0> sig{"Book.__new__", {}};
    Arguments call(sig);
    if (!call.bind(args, kwargs)) return nullptr;
    return guarded([] { return wrap<BookClass>(Shared<Book>::make()); }, static_cast<PyObject*>(nullptr));
}

PyObject* sheets_of(const Shared<Book>& book) { return sheet_list<SheetClass>(book->sheets()); }

PyGetSetDef book_attributes[] = {
    {"sheets", property<BookClass, sheets_of>, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

TABRIX_METHOD(add_sheet) {
    static constexpr auto sig = signature("Book.add_sheet", Param{"name"}, Param{"sheet_state", false});
    return call_method_with<BookClass>(sig, self, args, nargsf, kwnames,
                                       std::tuple<std::string_view, std::string_view>(std::string_view(), "visible"),
                                       [](Book& book, std::string_view name, std::string_view state) {
                                           return wrap_made<SheetClass>([&] { return book.add_sheet(name, state); });
                                       });
}

TABRIX_METHOD(copy_sheet) {
    static constexpr auto sig = signature("Book.copy_sheet", Param{"sheet"});
    return call_method<BookClass, Borrowed<SheetClass>>(
        sig, self, args, nargsf, kwnames, [](Book& book, Borrowed<SheetClass>& sheet) {
            return wrap_made<SheetClass>([&] { return book.copy_sheet(sheet.payload()); });
        });
}

TABRIX_METHOD(get_sheet_index) {
    static constexpr auto sig = signature("Book.get_sheet_index", Param{"idx"});
    return call_method<BookClass, std::int32_t>(sig, self, args, nargsf, kwnames, [](Book& book, std::int32_t idx) {
        return sheet_or_none<SheetClass>(book.get_sheet_index(idx));
    });
}

TABRIX_METHOD(get_sheet_name) {
    static constexpr auto sig = signature("Book.get_sheet_name", Param{"name"});
    return call_method<BookClass, std::string_view>(sig, self, args, nargsf, kwnames,
                                                    [](Book& book, std::string_view name) {
                                                        return sheet_or_none<SheetClass>(book.get_sheet_name(name));
                                                    });
}

PyObject* to_json(const Shared<Book>& book) { return document_text(*book, nullptr); }

PyObject* to_dict(const Shared<Book>& book) { return document_dict(*book, nullptr); }

PyMethodDef book_methods[] = {
    fast_method("add_sheet", add_sheet, "add_sheet($self, name, sheet_state=\"visible\")\n--\n\n"),
    fast_method("copy_sheet", copy_sheet, "copy_sheet($self, sheet)\n--\n\n"),
    fast_method("get_sheet_index", get_sheet_index, "get_sheet_index($self, idx)\n--\n\n"),
    fast_method("get_sheet_name", get_sheet_name, "get_sheet_name($self, name)\n--\n\n"),
    method_without_arguments<BookClass, to_json>("to_json", "to_json($self)\n--\n\n"),
    method_without_arguments<BookClass, to_dict>("to_dict", "to_dict($self)\n--\n\n"),
    {nullptr, nullptr, 0, nullptr},
};

std::string book_repr(const Book& book) { return "Book, sheets: " + std::to_string(book.sheet_count()); }

PyType_Slot book_slots[] = {
    {Py_tp_new, reinterpret_cast<void*>(new_book)},
    {Py_tp_dealloc, reinterpret_cast<void*>(dealloc<BookClass>)},
    {Py_tp_repr, reinterpret_cast<void*>(repr<BookClass, book_repr>)},
    {Py_tp_getset, book_attributes},
    {Py_tp_methods, book_methods},
    {Py_tp_doc, const_cast<char*>("Book()\n--\n\n")},
    {0, nullptr},
};

PyType_Spec book_spec = {"tabrix.Book", sizeof(Object<BookClass>), 0, Py_TPFLAGS_DEFAULT | Py_TPFLAGS_IMMUTABLETYPE,
                         book_slots};

}  // namespace

PyTypeObject* create_book_type() { return create_type<BookClass>(book_spec); }

}  // namespace tabrix::py
