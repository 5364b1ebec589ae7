#include "bindings/files/functions.hpp"

#include <functional>
#include <optional>

#include "bindings/files/target.hpp"
#include "bindings/frame/call.hpp"
#include "bindings/frame/errors.hpp"
#include "bindings/frame/members.hpp"
#include "bindings/structs/document.hpp"
#include "bindings/structs/sheet.hpp"
#include "core/files/csv.hpp"
#include "core/files/html.hpp"
#include "core/files/piece_out.hpp"
#include "core/files/xlsx/writer.hpp"
#include "core/structs/document_walk.hpp"

namespace tabrix::py {
namespace {

// A Book or a Service given as `parameter`; nullopt with the error set.
std::optional<DocumentSource> document_argument(PyObject* object, const char* parameter) {
    std::optional<DocumentSource> source = document_source(object);
    if (!source) {
        raise_cannot_convert(object, "Book");
        name_argument_in_error(parameter);
    }
    return source;
}

std::size_t cells_of(const DocumentSource& source) { return Book::Walk(*source.book, source.before).cell_count(); }

using Writer = std::function<void(ByteSink&)>;

// A writer of a page of HTML.
struct PageWriter {
    Writer write;
    std::size_t cells;
};

// The page of a Book or a Service (all its sheets), or of a Sheet given as
// `parameter`; nullopt with the error set for anything else.
std::optional<PageWriter> page_writer(PyObject* object, const char* parameter) {
    if (const std::optional<DocumentSource> source = document_source(object)) {
        return PageWriter{[source](ByteSink& sink) {
                              Book::Walk walk(*source->book, source->before);
                              PieceOut out(sink, walk);
                              write_html(walk, out);
                          },
                          cells_of(*source)};
    }
    if (PyObject_TypeCheck(object, SheetClass::type)) {
        const Sheet* sheet = object_of<SheetClass>(object)->payload.get();
        return PageWriter{[sheet](ByteSink& sink) {
                              LoneSheetWalk walk(*sheet);
                              PieceOut out(sink, walk);
                              write_html(walk, out);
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
    PyObject* slots[2];
    if (!bind(sig, args, nargsf, kwnames, slots)) return nullptr;
    const std::optional<DocumentSource> source = document_argument(slots[0], "book");
    if (!source) return nullptr;
    return write_to_file(slots[1], sig.callable, cells_of(*source), [&](ByteSink& sink) {
        Book::Walk walk(*source->book, source->before);
        write(walk, sink);
    });
}

PyObject* write_json(PyObject*, PyObject* const* args, Py_ssize_t nargsf, PyObject* kwnames) {
    static constexpr auto sig = signature("write_json", Param{"book"}, Param{"file"});
    return write_book(sig.view(), args, nargsf, kwnames, [](Book::Walk& walk, ByteSink& sink) {
        PieceOut out(sink, walk);
        write_json_bytes(walk, out);
    });
}

PyObject* write_xlsx(PyObject*, PyObject* const* args, Py_ssize_t nargsf, PyObject* kwnames) {
    static constexpr auto sig = signature("write_xlsx", Param{"book"}, Param{"file"});
    return write_book(sig.view(), args, nargsf, kwnames,
                      [](Book::Walk& walk, ByteSink& sink) { xlsx::write_book(walk, sink); });
}

PyObject* write_csv(PyObject*, PyObject* const* args, Py_ssize_t nargsf, PyObject* kwnames) {
    static constexpr auto sig =
        signature("write_csv", Param{"sheet"}, Param{"file"}, Param{"bom", false, Pass::keyword_only},
                  Param{"escape_formulas", false, Pass::keyword_only});
    Arguments call(sig);
    Borrowed<SheetClass> sheet;
    PyObject* file = nullptr;
    CsvOptions options;
    if (!call.bind(args, nargsf, kwnames) || !call.convert(sheet, file, options.bom, options.escape_formulas)) {
        return nullptr;
    }
    const Sheet& record = *sheet.payload();
    return write_to_file(file, "write_csv", record.cell_count(), [&](ByteSink& sink) {
        LoneSheetWalk walk(record);
        PieceOut out(sink, walk);
        tabrix::write_csv(walk.sheet(), out, options);
    });
}

PyObject* render_html(PyObject*, PyObject* const* args, Py_ssize_t nargsf, PyObject* kwnames) {
    static constexpr auto sig = signature("render_html", Param{"book_or_sheet"});
    PyObject* slots[1];
    if (!bind(sig.view(), args, nargsf, kwnames, slots)) return nullptr;
    const std::optional<PageWriter> page = page_writer(slots[0], "book_or_sheet");
    return page ? render_text(page->cells, page->write) : nullptr;
}

PyObject* write_html(PyObject*, PyObject* const* args, Py_ssize_t nargsf, PyObject* kwnames) {
    static constexpr auto sig = signature("write_html", Param{"book"}, Param{"file"});
    PyObject* slots[2];
    if (!bind(sig.view(), args, nargsf, kwnames, slots)) return nullptr;
    const std::optional<PageWriter> page = page_writer(slots[0], "book");
    return page ? write_to_file(slots[1], "write_html", page->cells, page->write) : nullptr;
}

PyMethodDef functions[] = {
    fast_method("write_json", write_json,
                "write_json(book, file)\n--\n\nWrites the text of book.to_json() to a path or a binary file, "
                "as UTF-8."),
    fast_method("write_xlsx", write_xlsx,
                "write_xlsx(book, file)\n--\n\nWrites the book to a path or a binary file as an XLSX workbook."),
    fast_method("write_csv", write_csv,
                "write_csv(sheet, file, *, bom=False, escape_formulas=True)\n--\n\nWrites the text forms of the sheet's values as CSV "
                "to a path or a binary file."),
    fast_method("render_html", render_html,
                "render_html(book_or_sheet)\n--\n\nA self-contained page of HTML that shows a book or a sheet."),
    fast_method("write_html", write_html,
                "write_html(book, file)\n--\n\nWrites render_html(book) as UTF-8 to a path or a binary file."),
};

}  // namespace

std::span<PyMethodDef> file_functions() { return functions; }

}  // namespace tabrix::py
