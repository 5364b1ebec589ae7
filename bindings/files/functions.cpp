/*
 * Writers of books and sheets as JSON, XLSX, CSV and HTML, exposed to Python. Each function binds
 * its arguments, converts options such as max_cells and styles, and then hands a callback to
 * write_to_file or render_text together with the cell count. The callback builds a Book::Walk from
 * a DocumentSource (its book and `before`), or a LoneSheetWalk for a Sheet. A bad argument
 * therefore fails before anything is written. A stylesheet lives in a local optional that the
 * options point to, so it must outlast the write.
 */
#include "bindings/files/functions.hpp"

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>

#include "bindings/files/stylesheet.hpp"
#include "bindings/files/target.hpp"
#include "bindings/frame/call.hpp"
#include "bindings/frame/errors.hpp"
#include "bindings/frame/members.hpp"
#include "bindings/structs/document.hpp"
#include "bindings/structs/sheet.hpp"
#include "core/files/csv.hpp"
#include "core/files/html.hpp"
#include "core/files/json/writer.hpp"
#include "core/files/xlsx/writer.hpp"
#include "core/structs/document_walk.hpp"

namespace tabrix::py {
namespace {

// A Book or a Service given as `parameter`; nullopt with the error set.
std::optional<DocumentSource> document_argument(PyObject* object, const char* parameter) {
    // Only this wrapper raises, naming the parameter in the error.
    std::optional<DocumentSource> source = document_source(object);
    if (!source) {
        raise_cannot_convert(object, "Book");
        name_argument_in_error(parameter);
    }
    return source;
}

// The `max_cells` of the HTML and CSV writers: None for no limit, else an
// int of 0 or more; one beyond 64 bits is no limit either.
struct CellLimit {
    std::uint64_t cells = 0;
};

bool from_python(PyObject* object, CellLimit& out) {
    // The largest uint64 stands for no limit.
    constexpr std::uint64_t kNoLimit = std::numeric_limits<std::uint64_t>::max();
    if (object == Py_None) {
        out.cells = kNoLimit;
        return true;
    }
    // PyNumber_Index accepts ints and objects with __index__, and refuses a float with a
    // TypeError.
    const Ref index = Ref::steal(PyNumber_Index(object));
    if (!index) return false;
    int overflow = 0;
    const long long value = PyLong_AsLongLongAndOverflow(index.get(), &overflow);
    // Any value above what a long long holds is taken as no limit.
    if (overflow > 0) {
        out.cells = kNoLimit;
        return true;
    }
    // -1 with an error set means the conversion itself failed.
    if (value == -1 && PyErr_Occurred()) return false;
    // A negative value is a ValueError, including one too negative for a long long. For example,
    // -5 gives "max_cells must be 0 or more, or None, not -5".
    if (overflow < 0 || value < 0) {
        PyErr_Format(PyExc_ValueError, "max_cells must be 0 or more, or None, not %R", index.get());
        return false;
    }
    out.cells = static_cast<std::uint64_t>(value);
    return true;
}

using Writer = std::function<void(ByteSink&)>;

// A writer of a page of HTML.
struct PageWriter {
    // `write` produces the page, and `cells` is the count passed on with it to write_to_file or
    // render_text.
    Writer write;
    std::size_t cells;
};

// The page of a Book or a Service (all its sheets), or of a Sheet given as
// `parameter`; nullopt with the error set for anything else.
std::optional<PageWriter> page_writer(PyObject* object, const char* parameter, const HtmlOptions& options) {
    if (const std::optional<DocumentSource> source = document_source(object)) {
        // The lambda copies the source and the options, and builds the walk only when it runs.
        return PageWriter{[source, options](ByteSink& sink) {
                              const Book::Walk walk(*source->book, source->before);
                              write_html(walk, sink, options);
                          },
                          source->book->cell_count()};
    }
    if (PyObject_TypeCheck(object, SheetClass::type)) {
        const Sheet* sheet = object_of<SheetClass>(object)->payload.get();
        // Holds a raw pointer. The Sheet stays alive through the caller's bound argument.
        return PageWriter{[sheet, options](ByteSink& sink) {
                              const LoneSheetWalk walk(*sheet);
                              write_html(walk, sink, options);
                          },
                          sheet->cell_count()};
    }
    raise_cannot_convert(object, "Book");
    name_argument_in_error(parameter);
    return std::nullopt;
}

// Binds (book, file) by `sig` and writes the book with write(walk, sink).
template <class Write>
PyObject* write_book(const SignatureView& sig, PyObject* const* args, Py_ssize_t nargsf, PyObject* kwnames,
                     Write write) {
    // The slots hold book and file, in signature order.
    PyObject* slots[2];
    if (!bind(sig, args, nargsf, kwnames, slots)) return nullptr;
    const std::optional<DocumentSource> source = document_argument(slots[0], "book");
    if (!source) return nullptr;
    // The book's cell count goes along with the callback.
    return write_to_file(slots[1], sig.callable, source->book->cell_count(), [&](ByteSink& sink) {
        const Book::Walk walk(*source->book, source->before);
        write(walk, sink);
    });
}

constexpr auto write_json_signature = signature("write_json", Param{"book"}, Param{"file"});

PyObject* write_json(PyObject*, PyObject* const* args, Py_ssize_t nargsf, PyObject* kwnames) {
    return write_book(write_json_signature.view(), args, nargsf, kwnames,
                      [](const Book::Walk& walk, ByteSink& sink) { tabrix::write_json(walk, sink); });
}

constexpr auto write_xlsx_signature =
    signature("write_xlsx", Param{"book"}, Param{"file"}, Param{"styles", "None", Pass::keyword_only});

PyObject* write_xlsx(PyObject*, PyObject* const* args, Py_ssize_t nargsf, PyObject* kwnames) {
    PyObject* slots[3];
    if (!bind(write_xlsx_signature.view(), args, nargsf, kwnames, slots)) return nullptr;
    const std::optional<DocumentSource> source = document_argument(slots[0], "book");
    std::optional<look::Stylesheet> styles;
    // The styles are converted only when given. A book that failed to convert returns before that.
    if (!source || (slots[2] != nullptr && !convert(slots[2], "styles", styles))) return nullptr;
    // Points into the local optional, which stays alive while the callback runs inside
    // write_to_file.
    const look::Stylesheet* look = styles ? &*styles : nullptr;
    return write_to_file(slots[1], "write_xlsx", source->book->cell_count(), [&](ByteSink& sink) {
        const Book::Walk walk(*source->book, source->before);
        xlsx::write_xlsx(walk, sink, look);
    });
}

constexpr auto write_csv_signature =
    signature("write_csv", Param{"sheet"}, Param{"file"}, Param{"bom", "False", Pass::keyword_only},
              Param{"escape_formulas", "True", Pass::keyword_only}, Param{"max_cells", "100000000", Pass::keyword_only},
              Param{"shown", "False", Pass::keyword_only}, Param{"styles", "None", Pass::keyword_only});

PyObject* write_csv(PyObject*, PyObject* const* args, Py_ssize_t nargsf, PyObject* kwnames) {
    Arguments call(write_csv_signature);
    Borrowed<SheetClass> sheet;
    PyObject* file = nullptr;
    CsvOptions options;
    // Goes through CellLimit so that None and very large ints mean no limit. The result is copied
    // back into options below.
    CellLimit limit{options.max_cells};
    std::optional<look::Stylesheet> styles;
    if (!call.bind(args, nargsf, kwnames) ||
        !call.convert(sheet, file, options.bom, options.escape_formulas, limit, options.shown, styles)) {
        return nullptr;
    }
    options.max_cells = limit.cells;
    // A null pointer means no stylesheet.
    options.styles = styles ? &*styles : nullptr;
    // The Sheet held by the bound argument, read inside the callback.
    const Sheet& record = *sheet.payload();
    return write_to_file(file, "write_csv", record.cell_count(), [&](ByteSink& sink) {
        const LoneSheetWalk walk(record);
        tabrix::write_csv(walk, sink, options);
    });
}

// The page's options from the `max_cells` and `styles` given in `slots`, if
// any; `styles` holds the stylesheet the options point to. False with the
// error set.
bool html_options(PyObject* const* slots, HtmlOptions& options, std::optional<look::Stylesheet>& styles) {
    // slots[0] is max_cells and slots[1] is styles. Each is converted only when given, so the
    // options otherwise keep their defaults.
    CellLimit limit{options.max_cells};
    if ((slots[0] != nullptr && !convert(slots[0], "max_cells", limit)) ||
        (slots[1] != nullptr && !convert(slots[1], "styles", styles))) {
        return false;
    }
    options.max_cells = limit.cells;
    options.styles = styles ? &*styles : nullptr;
    return true;
}

constexpr auto render_html_signature =
    signature("render_html", Param{"book_or_sheet"}, Param{"max_cells", "1000000", Pass::keyword_only},
              Param{"styles", "None", Pass::keyword_only});

// The slots are book_or_sheet, max_cells and styles; html_options reads the last two.
PyObject* render_html(PyObject*, PyObject* const* args, Py_ssize_t nargsf, PyObject* kwnames) {
    PyObject* slots[3];
    HtmlOptions options;
    std::optional<look::Stylesheet> styles;
    if (!bind(render_html_signature.view(), args, nargsf, kwnames, slots) ||
        !html_options(slots + 1, options, styles)) {
        return nullptr;
    }
    const std::optional<PageWriter> page = page_writer(slots[0], "book_or_sheet", options);
    // The page goes to render_text, which makes the call's result, instead of to a file.
    return page ? render_text(page->cells, page->write) : nullptr;
}

constexpr auto write_html_signature =
    signature("write_html", Param{"book"}, Param{"file"}, Param{"max_cells", "1000000", Pass::keyword_only},
              Param{"styles", "None", Pass::keyword_only});

// The slots are book, file, max_cells and styles. page_writer also takes a Sheet here, though the
// parameter is named book.
PyObject* write_html(PyObject*, PyObject* const* args, Py_ssize_t nargsf, PyObject* kwnames) {
    PyObject* slots[4];
    HtmlOptions options;
    std::optional<look::Stylesheet> styles;
    if (!bind(write_html_signature.view(), args, nargsf, kwnames, slots) ||
        !html_options(slots + 2, options, styles)) {
        return nullptr;
    }
    const std::optional<PageWriter> page = page_writer(slots[0], "book", options);
    return page ? write_to_file(slots[1], "write_html", page->cells, page->write) : nullptr;
}

PyMethodDef functions[] = {
    fast_function<write_json_signature,
                  "Writes the text of book.to_json() to a path or a binary file, as UTF-8.">(write_json),
    fast_function<write_xlsx_signature, "Writes the book to a path or a binary file as an XLSX workbook.">(
        write_xlsx),
    fast_function<write_csv_signature,
                  "Writes the sheet's values as CSV to a path or a binary file: their text forms, or what their "
                  "number formats show.">(write_csv),
    fast_function<render_html_signature, "A self-contained page of HTML that shows a book or a sheet.">(
        render_html),
    fast_function<write_html_signature, "Writes render_html(book) as UTF-8 to a path or a binary file.">(
        write_html),
};

}  // namespace

// The table the private submodule is built from.
std::span<PyMethodDef> file_functions() { return functions; }

}  // namespace tabrix::py
