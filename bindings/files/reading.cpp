/*
 * Exposes XLSX reading to Python. read_xlsx makes a Book, and read_xlsx_finder makes a Finder over
 * the file's sheets. Both bind the same parameters through read_call, which turns `sheets` and
 * `max_bytes` into read options and gets the file's bytes from a path, a bytes-like object or a
 * binary file. It then parses them with the interpreter lock released. A parse failure becomes
 * ValueError, and the parsed book goes to a function chosen by each reader that makes the result.
 */
#include "bindings/files/reading.hpp"

#include <limits>

#include "bindings/frame/call.hpp"
#include "bindings/frame/gil.hpp"
#include "bindings/frame/members.hpp"
#include "bindings/frame/source_bytes.hpp"
#include "bindings/structs/book.hpp"
#include "bindings/structs/classes.hpp"
#include "core/files/xlsx/reader.hpp"

namespace tabrix::py {
namespace {

// A str or an os.PathLike names a file; a bytes-like object is the file's
// contents; anything with `read` is a binary file.
bool source_bytes(PyObject* source, const char* callable, SourceBytes& out) {
    // A str is checked first and taken as a path. bytes and other buffers are taken as the
    // contents.
    if (PyUnicode_Check(source)) return out.take_file(source);
    if (PyObject_CheckBuffer(source)) return out.take_text(Ref::borrow(source));
    // Checks what read() gave: a file opened in text mode gives str, which is not a buffer.
    auto take = [&](Ref contents) {
        if (!PyObject_CheckBuffer(contents.get())) {
            PyErr_Format(PyExc_TypeError,
                         "%s(): the file's read() gave '%.200s', not bytes (open the file in binary mode)", callable,
                         Py_TYPE(contents.get())->tp_name);
            return false;
        }
        return out.take_text(std::move(contents));
    };
    // take_path_or_file deals with the remaining kinds of source. The last lambda sets the
    // TypeError for anything it cannot take.
    return out.take_path_or_file(source, take, [&] {
        PyErr_Format(PyExc_TypeError, "%s() takes a path, the file's bytes or a binary file, not '%.200s'", callable,
                     Py_TYPE(source)->tp_name);
    });
}

// `sheets`: None for all, else an iterable of names (str) and positions (int).
bool sheet_picks(PyObject* object, xlsx::ReadOptions& options) {
    if (object == nullptr || object == Py_None) return true;
    // A str is itself iterable, so without this check "Sheet1" would be read as six one-letter
    // names.
    if (PyUnicode_Check(object)) {
        PyErr_SetString(PyExc_TypeError, "sheets must be a list of names and positions, not a str");
        return false;
    }
    Ref items = Ref::steal(PySequence_Tuple(object));
    if (!items) return false;
    // Any sequence turns off all_sheets, even an empty one, so sheets=[] picks no sheet.
    options.all_sheets = false;
    for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(items.get()); ++i) {
        PyObject* item = PyTuple_GET_ITEM(items.get(), i);
        if (PyUnicode_Check(item)) {
            Py_ssize_t size = 0;
            const char* name = PyUnicode_AsUTF8AndSize(item, &size);
            if (name == nullptr) return false;
            options.sheets.emplace_back(std::string(name, static_cast<std::size_t>(size)));
        } else if (PyLong_Check(item) && !PyBool_Check(item)) {
            // An int beyond a long long raises OverflowError here. Negative positions are passed
            // on as they are.
            const long long position = PyLong_AsLongLong(item);
            if (position == -1 && PyErr_Occurred()) return false;
            options.sheets.emplace_back(static_cast<std::int64_t>(position));
        } else {
            PyErr_Format(PyExc_TypeError, "sheets holds names (str) and positions (int), not '%.200s'",
                         Py_TYPE(item)->tp_name);
            return false;
        }
    }
    return true;
}

// `max_bytes`: an int of 0 or more, or None for no limit.
bool byte_limit(PyObject* object, xlsx::ReadOptions& options) {
    if (object == nullptr) return true;
    if (object == Py_None) {
        options.max_bytes = std::numeric_limits<std::uint64_t>::max();
        return true;
    }
    if (!PyLong_Check(object) || PyBool_Check(object)) {
        PyErr_Format(PyExc_TypeError, "max_bytes must be an int or None, not '%.200s'", Py_TYPE(object)->tp_name);
        return false;
    }
    // PyLong_AsUnsignedLongLong raises OverflowError both for a negative int and for one above
    // 2^64 - 1. The comparison with 0 below tells the two cases apart.
    const unsigned long long value = PyLong_AsUnsignedLongLong(object);
    if (value == static_cast<unsigned long long>(-1) && PyErr_Occurred()) {
        if (!PyErr_ExceptionMatches(PyExc_OverflowError)) return false;
        PyErr_Clear();
        // For example, -1 gives ValueError, while 2**70 counts as no limit.
        if (PyObject_RichCompareBool(object, Ref::steal(PyLong_FromLong(0)).get(), Py_LT) == 1) {
            PyErr_Format(PyExc_ValueError, "max_bytes must be 0 or more, or None, not %R", object);
            return false;
        }
        options.max_bytes = std::numeric_limits<std::uint64_t>::max();
        return true;
    }
    options.max_bytes = value;
    return true;
}

// Both readers take the same parameters.
constexpr auto reading_signature(const char* callable) {
    // The max_bytes default is 1073741824 bytes, which is 2^30.
    return signature(callable, Param{"source"}, Param{"sheets", "None", Pass::keyword_only},
                     Param{"max_bytes", "1073741824", Pass::keyword_only});
}

constexpr auto read_xlsx_signature = reading_signature("read_xlsx");
constexpr auto read_xlsx_finder_signature = reading_signature("read_xlsx_finder");

// Reads the call's file into a book with the interpreter lock let go, and
// gives make(book) as the result; ValueError for a file that does not read.
template <const auto& S, class Make>
PyObject* read_call(PyObject* const* args, Py_ssize_t nargsf, PyObject* kwnames, Make make) {
    const char* callable = S.callable;
    PyObject* slots[3];
    xlsx::ReadOptions options;
    SourceBytes bytes;
    if (!bind(S.view(), args, nargsf, kwnames, slots) || !sheet_picks(slots[1], options) ||
        !byte_limit(slots[2], options) || !source_bytes(slots[0], callable, bytes)) {
        return nullptr;
    }
    return guarded(
        [&]() -> PyObject* {
            // The second flag is set for sources of 1 MiB (1 << 20 bytes) or more. An empty result
            // from interruptible returns null.
            auto book = interruptible(true, bytes.view().size() >= (std::size_t{1} << 20),
                                      [&] { return xlsx::read_xlsx(bytes.view(), options); });
            if (!book) return nullptr;
            // The read gave an error message, not a book; it is raised as ValueError.
            if (!*book) {
                PyErr_SetString(PyExc_ValueError, book->error().c_str());
                return nullptr;
            }
            // make receives the Book by move.
            return make(std::move(**book));
        },
        static_cast<PyObject*>(nullptr));
}

PyObject* read_xlsx(PyObject*, PyObject* const* args, Py_ssize_t nargsf, PyObject* kwnames) {
    return read_call<read_xlsx_signature>(args, nargsf, kwnames,
                     [](Shared<Book> book) { return wrap<BookClass>(std::move(book)); });
}

PyObject* read_xlsx_finder(PyObject*, PyObject* const* args, Py_ssize_t nargsf, PyObject* kwnames) {
    return read_call<read_xlsx_finder_signature>(args, nargsf, kwnames, [](Shared<Book> book) {
        // Nobody else holds the book, so no writer can run: its sheets are
        // read as create_finder reads a Sheet (the document form of each
        // cell) and laid out for searching with the interpreter lock let go.
        auto finder = without_interpreter_lock([&] {
            std::vector<Shared<Sheet>> copies;
            // Each sheet is copied through peek_document_copy before the book is dropped.
            for (const Shared<Sheet>& sheet : book->sheets()) copies.push_back(sheet->peek_document_copy());
            // Drops this reference to the book, so only the copies stay held while the finder is
            // built.
            book = {};
            return Shared<Finder>::make(copies);
        });
        return wrap_finder(std::move(finder));
    });
}

PyMethodDef functions[] = {
    fast_function<read_xlsx_signature,
                  "A new, writable Book read from an XLSX file: a path (str or os.PathLike), the file's bytes (a "
                  "bytes-like object) or a binary file object.">(read_xlsx),
    fast_function<read_xlsx_finder_signature,
                  "A Finder over the sheets of an XLSX file, made without a writable book.">(read_xlsx_finder),
};

}  // namespace

// The table the private submodule is built from.
std::span<PyMethodDef> reading_functions() { return functions; }

}  // namespace tabrix::py
