#include "core/arrow/table_export.hpp"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <limits>
#include <optional>
#include <set>

#include "core/utils.hpp"

namespace tabrix::arrow {
namespace {

constexpr std::int64_t kMicrosPerDay = 86'400'000'000;
constexpr std::int64_t kNanosPerDay = 1000 * kMicrosPerDay;

// The kinds a column holds, one bit each.
using Kinds = unsigned;
constexpr Kinds bit(ValueKind kind) { return 1u << static_cast<unsigned>(kind); }

enum class Layout { null, int64, float64, boolean, micros, nanos, text };

// A date-time's nanoseconds since the epoch, when they fit 64 bits.
bool fits_nanos(const DateTime& value) {
    constexpr std::int64_t kMaxDays = std::numeric_limits<std::int64_t>::max() / kNanosPerDay - 1;
    return value.days > -kMaxDays && value.days < kMaxDays;
}

// The date-time a cell holds. A readable sheet keeps one it read from a
// document as the text the document gave it, under the data type "d": that
// is taken as the date-time it stands for, as the sheet it came from held it.
std::optional<DateTime> datetime_of(const Cell::View& cell) {
    const CellValue& value = cell.value();
    if (value.kind() == ValueKind::datetime) return value.as_datetime();
    if (cell.code() == DataTypeCode::d && value.kind() == ValueKind::text) {
        return parse_document_datetime(value.as_text());
    }
    return std::nullopt;
}

struct ColumnPlan {
    Kinds kinds = 0;
    bool finer_than_micros = false;
    bool all_fit_nanos = true;

    Layout layout() const {
        const Kinds present = kinds & ~bit(ValueKind::empty);
        if (present == 0) return Layout::null;
        if (present == bit(ValueKind::integer)) return Layout::int64;
        if ((present & ~(bit(ValueKind::integer) | bit(ValueKind::number))) == 0) return Layout::float64;
        if (present == bit(ValueKind::boolean)) return Layout::boolean;
        if (present == bit(ValueKind::datetime)) {
            return finer_than_micros && all_fit_nanos ? Layout::nanos : Layout::micros;
        }
        return Layout::text;
    }
};

const char* format_of(Layout layout) {
    switch (layout) {
        case Layout::null: return "n";
        case Layout::int64: return "l";
        case Layout::float64: return "g";
        case Layout::boolean: return "b";
        case Layout::micros: return "tsu:";
        case Layout::nanos: return "tsn:";
        case Layout::text: return "u";
    }
    return "n";
}

void set_bit(std::vector<std::uint8_t>& bits, std::int64_t i) {
    bits[static_cast<std::size_t>(i >> 3)] |= static_cast<std::uint8_t>(1u << (i & 7));
}

template <class T>
void put(std::vector<std::uint8_t>& values, std::int64_t i, T value) {
    std::memcpy(values.data() + i * std::int64_t{sizeof(T)}, &value, sizeof value);
}

std::string letters_of(Col column) {
    std::string letters(column_letters_size(column), '\0');
    write_column_letters(letters.data(), column);
    return letters;
}

// The rule of the header in table_export.hpp.
std::vector<std::string> unique_names(std::vector<std::string> names, Col first_column) {
    std::set<std::string> taken;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i].empty()) names[i] = letters_of(static_cast<Col>(first_column + i));
        if (taken.contains(names[i])) {
            for (std::size_t n = 2;; ++n) {
                std::string candidate = names[i] + "_" + std::to_string(n);
                if (!taken.contains(candidate)) {
                    names[i] = std::move(candidate);
                    break;
                }
            }
        }
        taken.insert(names[i]);
    }
    return names;
}

// The offsets of a text column, 32 bits each unless its texts need 64.
void finish_texts(ExportedTable::Column& column, const std::vector<std::int64_t>& offsets) {
    if (column.texts.size() <= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        column.values.resize(offsets.size() * sizeof(std::int32_t));
        for (std::size_t i = 0; i < offsets.size(); ++i) {
            put(column.values, static_cast<std::int64_t>(i), static_cast<std::int32_t>(offsets[i]));
        }
    } else {
        column.format = "U";
        column.values.resize(offsets.size() * sizeof(std::int64_t));
        std::memcpy(column.values.data(), offsets.data(), column.values.size());
    }
}

}  // namespace

std::shared_ptr<const ExportedTable> ExportedTable::of_sheet(const Sheet::Walk& sheet, bool header) {
    auto table = std::make_shared<ExportedTable>();
    const std::size_t count = sheet.cell_count();
    if (count == 0) return table;

    // First what the rectangle is, and what each column holds.
    Row first_row = 0, last_row = 0;
    Col first_column = std::numeric_limits<Col>::max(), last_column = 0;
    std::vector<ColumnPlan> plans(std::size_t{std::numeric_limits<Col>::max()} + 1);
    bool first = true;
    sheet.cells(0, count, [&](const Cell::View& cell) {
        const Coordinate at = cell.at();
        if (first) first_row = at.row;
        first = false;
        last_row = at.row;
        first_column = std::min(first_column, at.column);
        last_column = std::max(last_column, at.column);
        if (header && at.row == first_row) return;
        ColumnPlan& plan = plans[at.column];
        const std::optional<DateTime> when = datetime_of(cell);
        plan.kinds |= bit(when ? ValueKind::datetime : cell.value().kind());
        if (when) {
            plan.finer_than_micros = plan.finer_than_micros || when->nanos % 1000 != 0;
            plan.all_fit_nanos = plan.all_fit_nanos && fits_nanos(*when);
        }
    });
    const Row first_data_row = header ? first_row + 1 : first_row;
    const std::int64_t rows = std::int64_t{last_row} - first_data_row + 1;
    table->rows_ = rows;
    const std::size_t width = std::size_t{last_column} - first_column + 1;

    std::vector<Layout> layouts(width);
    std::vector<std::string> names(width);
    table->columns_.resize(width);
    const auto bits_size = static_cast<std::size_t>((rows + 7) / 8);
    for (std::size_t c = 0; c < width; ++c) {
        Column& column = table->columns_[c];
        layouts[c] = plans[first_column + c].layout();
        column.format = format_of(layouts[c]);
        if (layouts[c] == Layout::null) continue;
        column.validity.assign(bits_size, 0);
        switch (layouts[c]) {
            case Layout::boolean: column.values.assign(bits_size, 0); break;
            case Layout::text: break;
            default: column.values.assign(static_cast<std::size_t>(rows) * 8, 0); break;
        }
    }
    // Then the values, row after row; text columns get their texts in order.
    std::vector<std::vector<std::int64_t>> offsets(width);
    std::vector<std::int64_t> filled(width, 0);  // rows of each text column given an offset
    for (std::size_t c = 0; c < width; ++c) {
        if (layouts[c] == Layout::text) offsets[c].reserve(static_cast<std::size_t>(rows) + 1);
    }
    auto close_texts = [&](std::size_t c, std::int64_t up_to) {
        for (; filled[c] <= up_to; ++filled[c]) offsets[c].push_back(static_cast<std::int64_t>(table->columns_[c].texts.size()));
    };
    sheet.cells(0, count, [&](const Cell::View& cell) {
        const Coordinate at = cell.at();
        const std::size_t c = at.column - first_column;
        Column& column = table->columns_[c];
        const CellValue& value = cell.value();
        if (header && at.row == first_row) {
            value.append_text_form(names[c]);
            return;
        }
        const std::int64_t r = std::int64_t{at.row} - first_data_row;
        if (value.kind() == ValueKind::empty) return;
        switch (layouts[c]) {
            case Layout::null: return;
            case Layout::int64: put<std::int64_t>(column.values, r, value.as_integer()); break;
            case Layout::float64:
                put<double>(column.values, r,
                            value.kind() == ValueKind::integer ? value.as_integer() : value.as_number());
                break;
            case Layout::boolean:
                if (value.as_boolean()) set_bit(column.values, r);
                break;
            case Layout::micros: {
                const DateTime when = *datetime_of(cell);
                put<std::int64_t>(column.values, r,
                                  when.days * kMicrosPerDay + static_cast<std::int64_t>(when.nanos / 1000));
                break;
            }
            case Layout::nanos: {
                const DateTime when = *datetime_of(cell);
                put<std::int64_t>(column.values, r, when.days * kNanosPerDay + static_cast<std::int64_t>(when.nanos));
                break;
            }
            case Layout::text:
                close_texts(c, r);
                value.append_text_form(column.texts);
                break;
        }
        set_bit(column.validity, r);
    });
    for (std::size_t c = 0; c < width; ++c) {
        Column& column = table->columns_[c];
        if (layouts[c] == Layout::text) {
            close_texts(c, rows);
            finish_texts(column, offsets[c]);
        }
        std::int64_t valid = 0;
        for (std::uint8_t byte : column.validity) valid += std::popcount(byte);
        column.null_count = rows - valid;
    }
    if (header) names = unique_names(std::move(names), first_column);
    for (std::size_t c = 0; c < width; ++c) {
        table->columns_[c].name = header ? names[c] : letters_of(static_cast<Col>(first_column + c));
    }
    return table;
}

// ---- the C interface ----

namespace {

// What a schema made here owns: its texts and its children.
struct SchemaPrivate {
    std::string format;
    std::string name;
    std::vector<ArrowSchema> child_schemas;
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
    owned.release();
}

// What an array made here owns: the table, whose buffers it points at, the
// list of those buffers, and its children.
struct ArrayPrivate {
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

// Consumers may refuse a null buffer where one is due, even of no rows.
const void* data_or_nothing(const void* data) {
    static constexpr std::uint64_t kNothing = 0;
    return data == nullptr ? &kNothing : data;
}

void export_column(const std::shared_ptr<const ExportedTable>& table, const ExportedTable::Column& column,
                   ArrowArray* out) {
    auto owned = std::make_unique<ArrayPrivate>();
    owned->table = table;
    const std::string_view format = column.format;
    if (format != "n") {
        owned->buffers.push_back(column.null_count == 0 ? nullptr : column.validity.data());
        owned->buffers.push_back(data_or_nothing(column.values.data()));
        if (format == "u" || format == "U") owned->buffers.push_back(data_or_nothing(column.texts.data()));
    }
    const std::int64_t nulls = format == "n" ? table->rows() : column.null_count;
    fill_array(out, std::move(owned), table->rows(), nulls);
}

void export_batch(const std::shared_ptr<const ExportedTable>& table, ArrowArray* out) {
    auto owned = std::make_unique<ArrayPrivate>();
    owned->table = table;
    owned->buffers.push_back(nullptr);  // no row is null
    owned->child_arrays.resize(table->columns().size());
    std::size_t made = 0;
    try {
        for (; made < table->columns().size(); ++made) export_column(table, table->columns()[made], &owned->child_arrays[made]);
    } catch (...) {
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
    if (owned.done) {
        out->release = nullptr;  // the end of the stream
        return 0;
    }
    return without_exceptions(owned, [&] {
        export_batch(owned.table, out);
        owned.done = true;
    });
}

const char* stream_error(ArrowArrayStream* stream) {
    const auto& owned = *static_cast<StreamPrivate*>(stream->private_data);
    return owned.error.empty() ? nullptr : owned.error.c_str();
}

void release_stream(ArrowArrayStream* stream) {
    delete static_cast<StreamPrivate*>(stream->private_data);
    stream->release = nullptr;
}

}  // namespace

void export_schema(std::shared_ptr<const ExportedTable> table, ArrowSchema* out) {
    const std::vector<ExportedTable::Column>& columns = table->columns();
    ArrowSchema made{};
    fill_schema(&made, "+s", "", 0, columns.size());
    try {
        auto* owned = static_cast<SchemaPrivate*>(made.private_data);
        for (std::size_t i = 0; i < columns.size(); ++i) {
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
