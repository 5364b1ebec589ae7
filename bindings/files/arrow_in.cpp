// Arrow tables in: any object with __arrow_c_stream__, read through the C
// stream interface with the interpreter lock released.
#include <cstring>
#include <limits>
#include <string>

#include "bindings/files/data.hpp"
#include "bindings/frame/call.hpp"
#include "bindings/frame/errors.hpp"
#include "bindings/frame/gil.hpp"
#include "bindings/structs/sheet.hpp"
#include "core/arrow/table_import.hpp"

namespace tabrix::py {
namespace {

using arrow::Owned;
using arrow::TableImport;

// The stream an object hands over through its PyCapsule; false with the
// error set. The stream is moved out of the capsule, which is then left with
// nothing to release.
bool take_stream(PyObject* table, Owned<ArrowArrayStream>& out) {
    // A missing attribute becomes the TypeError below, which names the kinds of object accepted.
    // Any other lookup error, such as one raised inside a property, is passed on as it is.
    Ref method = Ref::steal(PyObject_GetAttrString(table, "__arrow_c_stream__"));
    if (!method) {
        if (!PyErr_ExceptionMatches(PyExc_AttributeError)) return false;
        PyErr_Clear();
        PyErr_Format(PyExc_TypeError,
                     "argument 'table': expected an Arrow table, an object with __arrow_c_stream__ (a pyarrow "
                     "table, a polars or pandas DataFrame, a DuckDB result), not '%s'",
                     Py_TYPE(table)->tp_name);
        return false;
    }
    // A null result leaves the producer's own exception set.
    Ref capsule = Ref::steal(PyObject_CallNoArgs(method.get()));
    if (!capsule) return false;
    // PyCapsule_GetPointer checks the capsule's name and sets an error on a mismatch, so a capsule
    // of another kind fails here with that error set.
    auto* stream = static_cast<ArrowArrayStream*>(PyCapsule_GetPointer(capsule.get(), "arrow_array_stream"));
    if (stream == nullptr) return false;
    // Under the C stream interface, a null release marks a stream that was released already and
    // must not be read.
    if (stream->release == nullptr) {
        PyErr_SetString(PyExc_ValueError, "argument 'table': its Arrow stream was released already");
        return false;
    }
    // A bitwise copy followed by clearing the source's release is how the interface moves a
    // stream. From here on `out` owns it and releases it when it is reset or destroyed.
    std::memcpy(out.get(), stream, sizeof *stream);
    stream->release = nullptr;
    return true;
}

// What reading a stream gives: its cells, or the error to raise.
struct StreamRead {
    // Null means the read succeeded. Otherwise it is the Python exception class to raise with
    // `message` once the lock is held again.
    PyObject* error_kind = nullptr;
    std::string message;
};

// Uses the producer's own message from get_last_error when there is one, and falls back to
// strerror of the returned code. With doing "midway" the text starts "the Arrow stream failed
// midway: ".
std::string stream_error(ArrowArrayStream& stream, int code, const char* doing) {
    const char* said = stream.get_last_error != nullptr ? stream.get_last_error(&stream) : nullptr;
    return std::string("the Arrow stream failed ") + doing + ": " +
           (said != nullptr ? std::string(said) : std::strerror(code));
}

// Holds `styles` by reference, so a placement must not outlive the ColumnStyles it was made from.
struct TablePlacement {
    Coordinate origin;
    bool header;
    std::optional<std::string> header_style;
    const ColumnStyles& styles;
};

// Reads the whole stream into `cells`. Runs with the interpreter lock
// released: it touches no Python object (a producer that needs the lock
// takes it in its own callbacks).
StreamRead read_stream(ArrowArrayStream& stream, const TablePlacement& place, BulkCells& cells) {
    Owned<ArrowSchema> schema;
    if (const int code = stream.get_schema(&stream, schema.get()); code != 0) {
        return {PyExc_ValueError, stream_error(stream, code, "to give its schema")};
    }
    Result<TableImport> table = TableImport::of_schema(*schema);
    if (!table) return {PyExc_TypeError, table.error()};
    const std::vector<std::string>& names = table->names();
    // The columns run from origin.column to origin.column + count - 1, and the last of them must
    // still fit in a Col. The empty check comes first because size() - 1 would wrap around when
    // there are no names.
    if (!names.empty() && place.origin.column + names.size() - 1 > std::numeric_limits<Col>::max()) {
        return {PyExc_ValueError, "the table's " + std::to_string(names.size()) + " columns run past column " +
                                      std::to_string(std::numeric_limits<Col>::max())};
    }
    // Each column's style is resolved once here and then reused for every batch.
    std::vector<std::optional<std::string>> styles(names.size());
    for (std::size_t c = 0; c < names.size(); ++c) styles[c] = place.styles.of(c);
    std::uint64_t row = place.origin.row;
    // The header row, when wanted, takes the origin row, and the data starts one row below it.
    if (place.header) {
        const std::optional<std::string_view> style =
            place.header_style ? std::optional<std::string_view>(*place.header_style) : std::nullopt;
        for (std::size_t c = 0; c < names.size(); ++c) {
            cells.add({place.origin.row, static_cast<Col>(place.origin.column + c)}, CellValue::text(names[c]), style);
        }
        ++row;
    }
    for (;;) {
        Owned<ArrowArray> batch;
        if (const int code = stream.get_next(&stream, batch.get()); code != 0) {
            return {PyExc_ValueError, stream_error(stream, code, "midway")};
        }
        if (batch->release == nullptr) return {};
        // The sum is in 64 bits, so it cannot wrap. The end (one past the last row) may be at most
        // Row max + 1. With max M and row M, a batch of length 1 fits and a batch of length 2
        // fails.
        if (row + static_cast<std::uint64_t>(batch->length) > std::uint64_t{std::numeric_limits<Row>::max()} + 1) {
            return {PyExc_ValueError, "the table's rows run past row " + std::to_string(std::numeric_limits<Row>::max())};
        }
        // Once the last row is filled, row is M + 1. A later empty batch passes the check above,
        // but its start cannot be held in a Row.
        if (row > std::numeric_limits<Row>::max()) continue;  // a batch of no rows past the last
        const Result<bool> added = table->add_batch(*batch, {static_cast<Row>(row), place.origin.column}, styles, cells);
        if (!added) return {PyExc_ValueError, added.error()};
        row += static_cast<std::uint64_t>(batch->length);
    }
}

}  // namespace

// The parameters default to row 1, column 1 and a header, as in put_table_signature.
PyObject* put_table(PyObject*, PyObject* const* args, Py_ssize_t nargsf, PyObject* kwnames) {
    Arguments call(put_table_signature);
    Borrowed<SheetClass> sheet;
    PyObject* table = nullptr;
    Row row = 1;
    Col column = 1;
    bool header = true;
    std::optional<std::string> header_style;
    ColumnStyles styles;
    if (!call.bind(args, nargsf, kwnames) ||
        !call.convert(sheet, table, row, column, header, header_style, styles)) {
        return nullptr;
    }
    // The stream is taken while the lock is still held, because take_stream calls into Python.
    Owned<ArrowArrayStream> stream;
    if (!take_stream(table, stream)) return nullptr;
    const TablePlacement place{{row, column}, header, std::move(header_style), styles};
    return guarded(
        [&]() -> PyObject* {
            BulkCells cells;
            // Nothing Python is touched inside. The error is set only after the lock is taken
            // back.
            const StreamRead read = without_interpreter_lock([&] {
                StreamRead result = read_stream(*stream.get(), place, cells);
                stream.reset();  // the producer's release, still without the lock
                return result;
            });
            if (read.error_kind != nullptr) {
                PyErr_SetString(read.error_kind, read.message.c_str());
                return nullptr;
            }
            // Nothing reaches the sheet until the whole stream has been read without error. This
            // single put is what makes put_table all or nothing.
            sheet.payload()->put_values(cells.take());
            return Py_NewRef(Py_None);
        },
        static_cast<PyObject*>(nullptr));
}

}  // namespace tabrix::py
