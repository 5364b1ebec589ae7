/*
 * Hands an ExportedTable over through the Arrow C data and stream interfaces. Each schema, array
 * or stream made here points its C fields into a private block it owns: strings, pointer lists,
 * child structs and, for arrays and streams, a shared reference to the table whose buffers the
 * arrays point at. Each release callback releases the children first, deletes the block and sets
 * release to null, which marks the struct released. A stream gives its schema on request and its
 * one batch on the first get_next, then the end; an exception in those callbacks becomes ENOMEM
 * with a message for get_last_error.
 */
#include "core/arrow/table_stream.hpp"

#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

namespace tabrix::arrow {
namespace {

// What a schema made here owns: its texts and its children.
struct SchemaPrivate {
    std::string format;
    std::string name;
    std::vector<ArrowSchema> child_schemas;
    // Filled once after child_schemas is sized and never resized, so the pointers the C struct
    // exposes stay valid.
    std::vector<ArrowSchema*> children;
};

void release_schema(ArrowSchema* schema) {
    auto* owned = static_cast<SchemaPrivate*>(schema->private_data);
    for (ArrowSchema* child : owned->children) {
        if (child->release != nullptr) child->release(child);
    }
    delete owned;
    schema->release = nullptr;
}

// Ownership passes to the schema only after *out is written, so a throw in make_unique or resize
// leaks nothing.
void fill_schema(ArrowSchema* out, std::string format, std::string name, std::int64_t flags, std::size_t children) {
    auto owned = std::make_unique<SchemaPrivate>(SchemaPrivate{std::move(format), std::move(name), {}, {}});
    owned->child_schemas.resize(children);
    for (ArrowSchema& child : owned->child_schemas) owned->children.push_back(&child);
    *out = ArrowSchema{owned->format.c_str(),
                       owned->name.c_str(),
                       nullptr,
                       flags,
                       static_cast<std::int64_t>(children),
                       children == 0 ? nullptr : owned->children.data(),
                       nullptr,
                       release_schema,
                       owned.get()};
    // From here the schema's release callback deletes the block.
    owned.release();
}

// What an array made here owns: the table, whose buffers it points at, the
// list of those buffers, and its children.
struct ArrayPrivate {
    // Holding the table keeps every buffer pointer in `buffers` valid until this array is
    // released.
    std::shared_ptr<const ExportedTable> table;
    std::vector<const void*> buffers;
    std::vector<ArrowArray> child_arrays;
    std::vector<ArrowArray*> children;
};

void release_array(ArrowArray* array) {
    auto* owned = static_cast<ArrayPrivate*>(array->private_data);
    for (ArrowArray* child : owned->children) {
        if (child->release != nullptr) child->release(child);
    }
    delete owned;
    array->release = nullptr;
}

// Arrays start at offset 0 and cover every row of the table.
void fill_array(ArrowArray* out, std::unique_ptr<ArrayPrivate> owned, std::int64_t length, std::int64_t nulls) {
    for (ArrowArray& child : owned->child_arrays) owned->children.push_back(&child);
    *out = ArrowArray{length,
                      nulls,
                      0,
                      static_cast<std::int64_t>(owned->buffers.size()),
                      static_cast<std::int64_t>(owned->children.size()),
                      owned->buffers.empty() ? nullptr : owned->buffers.data(),
                      owned->children.empty() ? nullptr : owned->children.data(),
                      nullptr,
                      release_array,
                      owned.get()};
    owned.release();
}

void export_column(const std::shared_ptr<const ExportedTable>& table, const ExportedTable::Column& column,
                   ArrowArray* out) {
    auto owned = std::make_unique<ArrayPrivate>();
    owned->table = table;
    const std::string_view format = column.format;
    if (format != "n") {
        // A null validity buffer is what Arrow allows when null_count is 0.
        owned->buffers.push_back(column.null_count == 0 ? nullptr : column.validity);
        owned->buffers.push_back(column.values);
        // The null type "n" has no buffers; text columns add their character data as a third.
        if (format == "u" || format == "U") owned->buffers.push_back(column.texts);
    }
    fill_array(out, std::move(owned), table->rows(), column.null_count);
}

void export_batch(const std::shared_ptr<const ExportedTable>& table, ArrowArray* out) {
    auto owned = std::make_unique<ArrayPrivate>();
    owned->table = table;
    owned->buffers.push_back(nullptr);  // no row is null
    // The struct's children are filled in place in child_arrays, whose size is fixed before any
    // child is made.
    owned->child_arrays.resize(table->columns().size());
    std::size_t made = 0;
    try {
        for (; made < table->columns().size(); ++made) export_column(table, table->columns()[made], &owned->child_arrays[made]);
    } catch (...) {
        // Children already made are released by hand, as the batch's own release callback is not
        // set yet; owned frees the rest.
        for (std::size_t i = 0; i < made; ++i) release_array(&owned->child_arrays[i]);
        throw;
    }
    fill_array(out, std::move(owned), table->rows(), 0);
}

// What a stream made here owns: the table, and whether its one batch went out.
struct StreamPrivate {
    std::shared_ptr<const ExportedTable> table;
    bool done = false;
    std::string error;
};

// The C interface takes no exception: memory running out is an error code.
template <class Work>
int without_exceptions(StreamPrivate& owned, Work work) {
    try {
        work();
        return 0;
    } catch (...) {
        // Every exception maps to this one message and ENOMEM, the caller reading the message
        // through get_last_error.
        owned.error = "tabrix: memory ran out while exporting a table";
        return ENOMEM;
    }
}

int stream_schema(ArrowArrayStream* stream, ArrowSchema* out) {
    auto& owned = *static_cast<StreamPrivate*>(stream->private_data);
    return without_exceptions(owned, [&] { export_schema(owned.table, out); });
}

int stream_next(ArrowArrayStream* stream, ArrowArray* out) {
    auto& owned = *static_cast<StreamPrivate*>(stream->private_data);
    // After the one batch, a null release tells the consumer the stream is over.
    if (owned.done) {
        out->release = nullptr;  // the end of the stream
        return 0;
    }
    return without_exceptions(owned, [&] {
        export_batch(owned.table, out);
        // Set only once export_batch has returned, so a batch that ran out of memory can be asked
        // for again.
        owned.done = true;
    });
}

const char* stream_error(ArrowArrayStream* stream) {
    const auto& owned = *static_cast<StreamPrivate*>(stream->private_data);
    // Null when nothing has failed.
    return owned.error.empty() ? nullptr : owned.error.c_str();
}

void release_stream(ArrowArrayStream* stream) {
    // Drops the stream's table reference; arrays it gave out hold their own.
    delete static_cast<StreamPrivate*>(stream->private_data);
    stream->release = nullptr;
}

}  // namespace

void export_schema(std::shared_ptr<const ExportedTable> table, ArrowSchema* out) {
    const std::vector<ExportedTable::Column>& columns = table->columns();
    // Built into a local first, so `out` is left untouched when a child throws.
    ArrowSchema made{};
    fill_schema(&made, "+s", "", 0, columns.size());
    try {
        auto* owned = static_cast<SchemaPrivate*>(made.private_data);
        for (std::size_t i = 0; i < columns.size(); ++i) {
            // Every column is marked nullable.
            fill_schema(owned->children[i], columns[i].format, columns[i].name, ARROW_FLAG_NULLABLE, 0);
        }
    } catch (...) {
        release_schema(&made);
        throw;
    }
    *out = made;
}

void export_stream(std::shared_ptr<const ExportedTable> table, ArrowArrayStream* out) {
    auto owned = std::make_unique<StreamPrivate>();
    owned->table = std::move(table);
    *out = ArrowArrayStream{stream_schema, stream_next, stream_error, release_stream, owned.release()};
}

}  // namespace tabrix::arrow
