#include "bindings/structs/loading.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <optional>
#include <string>
#include <string_view>

#include "bindings/frame/call.hpp"
#include "bindings/frame/gil.hpp"
#include "bindings/frame/members.hpp"
#include "bindings/frame/source_bytes.hpp"
#include "bindings/structs/book.hpp"
#include "core/files/read_file.hpp"
#include "core/files/json/document_reader.hpp"
#include "core/structs/saved_book.hpp"

namespace tabrix::py {
namespace {

// The text of a dictionary form: json.dumps of it, compact. What dumps
// cannot write is not a document either.
Ref dumped(PyObject* form) {
    Ref json = Ref::steal(PyImport_ImportModule("json"));
    Ref dumps = json ? Ref::steal(PyObject_GetAttrString(json.get(), "dumps")) : Ref();
    Ref arguments = Ref::steal(PyTuple_Pack(1, form));
    Ref options = Ref::steal(Py_BuildValue("{s:(ss),s:O}", "separators", ",", ":", "allow_nan", Py_False));
    if (!dumps || !arguments || !options) return {};
    Ref text = Ref::steal(PyObject_Call(dumps.get(), arguments.get(), options.get()));
    if (!text && (PyErr_ExceptionMatches(PyExc_TypeError) || PyErr_ExceptionMatches(PyExc_RecursionError))) {
        Ref failure = Ref::steal(PyErr_GetRaisedException());
        PyErr_Format(PyExc_ValueError, "not a document: %S", failure.get());
        Ref replaced = Ref::steal(PyErr_GetRaisedException());
        PyException_SetCause(replaced.get(), failure.release());
        PyErr_SetRaisedException(replaced.release());
    }
    return text;
}

// str, bytes and other buffers are the text itself; a dict is the
// dictionary form; an os.PathLike names a file; anything with `read` is a
// binary file.
bool source_bytes(PyObject* source, SourceBytes& out) {
    if (PyUnicode_Check(source) || PyObject_CheckBuffer(source)) return out.take_text(Ref::borrow(source));
    if (PyDict_Check(source)) {
        Ref text = dumped(source);
        return text && out.take_text(std::move(text));
    }
    auto take = [&](Ref contents) { return out.take_text(std::move(contents)); };
    return out.take_path_or_file(source, take, [&] {
        PyErr_Format(PyExc_TypeError,
                     "load_book() takes JSON text (str or bytes), its dictionary form, a path or a binary file, "
                     "not '%.200s'",
                     Py_TYPE(source)->tp_name);
    });
}

// Whether a str names something in the file system; false for one that
// cannot name anything (a NUL inside).
bool names_existing_path(PyObject* text) {
    PyObject* encoded = nullptr;
    if (PyUnicode_FSConverter(text, &encoded) == 0) {
        PyErr_Clear();
        return false;
    }
    const Ref owned = Ref::steal(encoded);
    return path_exists(PyBytes_AS_STRING(encoded));
}

// Whether the name ends in `suffix` (lower case), ignoring letter case.
bool ends_in(std::string_view name, std::string_view suffix) {
    if (name.size() < suffix.size()) return false;
    const std::string_view end = name.substr(name.size() - suffix.size());
    return std::equal(end.begin(), end.end(), suffix.begin(),
                      [](char c, char lower) { return std::tolower(static_cast<unsigned char>(c)) == lower; });
}

bool names_workbook(std::string_view name) { return ends_in(name, ".xlsx") || ends_in(name, ".xlsm"); }

// What to add to the message of bytes that are no document but a zip
// archive, as an XLSX workbook is.
std::string workbook_hint(std::string_view bytes) {
    return bytes.starts_with("PK\x03\x04") ? " (to read an XLSX workbook, use tabrix.read_xlsx)" : std::string();
}

// What to add to the message of a str (its UTF-8 `text`) that is not a
// document but looks like a file's name: one ending in ".json", ".xlsx" or
// ".xlsm", or one that exists. A str is never read as a path.
std::string path_hint(PyObject* source, std::string_view text) {
    if (text.size() > PATH_MAX ||
        (!ends_in(text, ".json") && !names_workbook(text) && !names_existing_path(source))) {
        return {};
    }
    Ref shown = Ref::steal(PyObject_Repr(source));
    const std::optional<std::string> quoted = shown ? message_text(shown.get()) : std::nullopt;
    if (!quoted) {
        PyErr_Clear();
        return {};
    }
    if (names_workbook(text)) {
        return " (a str is the JSON text itself, never a path: to read an XLSX workbook, use tabrix.read_xlsx(" +
               *quoted + "))";
    }
    return " (a str is the JSON text itself, never a path: to read the file, pass pathlib.Path(" + *quoted + "))";
}

// Reads bytes into a book with the interpreter lock let go: a new Book, or
// ValueError with the reader's message and what hint() adds to it.
template <class Read, class Hint>
PyObject* book_from(const SourceBytes& source, Read read, Hint hint) {
    return guarded(
        [&]() -> PyObject* {
            Result<Shared<Book>> book = without_interpreter_lock([&] { return read(source.view()); });
            if (!book) {
                PyErr_SetString(PyExc_ValueError, (book.error() + hint()).c_str());
                return nullptr;
            }
            return wrap<BookClass>(std::move(*book));
        },
        static_cast<PyObject*>(nullptr));
}

std::string no_hint() { return {}; }

constexpr auto load_book_signature = signature("load_book", Param{"source"});

PyObject* load_book(PyObject*, PyObject* const* args, Py_ssize_t nargsf, PyObject* kwnames) {
    Arguments call(load_book_signature);
    PyObject* source = nullptr;
    SourceBytes bytes;
    if (!call.bind(args, nargsf, kwnames) || !call.convert(source) || !source_bytes(source, bytes)) return nullptr;
    if (!PyUnicode_Check(source)) bytes.skip_byte_order_mark();
    return book_from(bytes, read_document,
                     [&] {
                         return PyUnicode_Check(source) ? path_hint(source, bytes.view()) : workbook_hint(bytes.view());
                     });
}

PyObject* save_book(PyObject*, PyObject* argument) {
    Borrowed<BookClass> book;
    if (!book.acquire(argument, Access::shared)) return nullptr;
    return guarded(
        [&] {
            const Book& record = *book.payload();
            const std::optional<std::string> bytes =
                walk_model(worth_watching(record.cell_count()), [&] { return tabrix::save_book(record); });
            return bytes ? PyBytes_FromStringAndSize(bytes->data(), static_cast<Py_ssize_t>(bytes->size())) : nullptr;
        },
        static_cast<PyObject*>(nullptr));
}

PyObject* restore_book(PyObject*, PyObject* argument) {
    SourceBytes bytes;
    if (!PyBytes_Check(argument)) {
        raise_cannot_convert(argument, "bytes");
        return nullptr;
    }
    if (!bytes.take_text(Ref::borrow(argument))) return nullptr;
    return book_from(bytes, tabrix::restore_book, no_hint);
}

ModuleFunction functions[] = {
    {fast_function<load_book_signature,
                   "A new, writable Book read from a document: its JSON text (str or bytes), its dictionary form, "
                 "an os.PathLike naming a file of it, or a binary file object.\n\n"
                 "A str is always the text itself, never a path. Raises ValueError, saying where, for anything "
                 "that is not a document, a key that appears twice in an object included.">(load_book),
     "tabrix"},
    {{"_save_book", save_book, METH_O, "_save_book(book)\n--\n\nThe pickled form of a Book."}, "tabrix._loading"},
    {{"_restore_book", restore_book, METH_O, "_restore_book(data)\n--\n\nThe Book of a pickled form."},
     "tabrix._loading"},
};

}  // namespace

std::span<ModuleFunction> loading_functions() { return functions; }

}  // namespace tabrix::py
