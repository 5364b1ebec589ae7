/*
 * Reads the columns of an Arrow stream into cells in two steps. of_schema parses each child format
 * of a struct schema into a Column, a dictionary column holding a Column for its values, and
 * refuses with a message the first column it cannot read, so nothing is written for a stream that
 * would fail on its types. add_batch then goes through a batch row by row and column by column,
 * asks each Column for the value at that row's position and adds every value that is not empty to
 * BulkCells. A date out of range is thrown as ValueRefused from deep in the reading and comes back
 * as a failure naming the column and the row.
 */
#include "core/arrow/table_import.hpp"

#include <cstring>
#include <limits>

#include "core/structs/typed_values.hpp"

namespace tabrix::arrow {
namespace {

// The order counts: is_index_type takes every type from int8 to uint64 as one range.
enum class Type : std::uint8_t {
    null, boolean, int8, uint8, int16, uint16, int32, uint32, int64, uint64,
    float32, float64, utf8, large_utf8, utf8_view, date32, date64, timestamp, decimal128,
};

// 86,400 seconds of 1,000,000,000 nanoseconds each.
constexpr std::int64_t kNanosPerDay = 86'400'000'000'000;

// What the formats of the types no column may have stand for, in messages.
struct FormatName {
    std::string_view prefix;
    std::string_view name;
};
// Matched by prefix in this order, only to name a refused format in a message.
constexpr FormatName kRefusedFormats[] = {
    {"z", "binary"},         {"Z", "large binary"},     {"vz", "binary view"},  {"w:", "fixed-size binary"},
    {"e", "float16"},        {"tt", "time of day"},     {"tD", "duration"},     {"ti", "interval"},
    {"d:", "decimal256"},    {"+l", "list"},            {"+L", "large list"},   {"+vl", "list view"},
    {"+w:", "fixed-size list"}, {"+s", "struct"},       {"+m", "map"},          {"+u", "union"},
    {"+r", "run-end encoded"},
};

// For example "+s" gives "struct (format '+s')", and a format that matches no prefix, such as "x",
// gives "format 'x'".
std::string type_text(std::string_view format) {
    for (const FormatName& known : kRefusedFormats) {
        if (format.starts_with(known.prefix)) return std::string(known.name) + " (format '" + std::string(format) + "')";
    }
    return "format '" + std::string(format) + "'";
}

struct ParsedFormat {
    Type type;
    std::int64_t unit_nanos = 1;
    int scale = 0;
};

// Plain codes must match exactly; timestamps and decimals carry fields after their code. Returns
// nullopt for anything else, which callers turn into a refusal.
std::optional<ParsedFormat> parse_format(std::string_view format) {
    static constexpr std::pair<std::string_view, Type> kPlain[] = {
        {"n", Type::null},    {"b", Type::boolean}, {"c", Type::int8},     {"C", Type::uint8},
        {"s", Type::int16},   {"S", Type::uint16},  {"i", Type::int32},    {"I", Type::uint32},
        {"l", Type::int64},   {"L", Type::uint64},  {"f", Type::float32},  {"g", Type::float64},
        {"u", Type::utf8},    {"U", Type::large_utf8}, {"vu", Type::utf8_view}, {"tdD", Type::date32},
        {"tdm", Type::date64},
    };
    for (const auto& [code, type] : kPlain) {
        if (format == code) return ParsedFormat{type};
    }
    // "ts", a unit letter, then ':' and an optional time zone that is not read: "tsu:UTC" gives
    // 1,000 nanoseconds a unit.
    if (format.size() >= 4 && format.starts_with("ts") && format[3] == ':') {
        static constexpr std::pair<char, std::int64_t> kUnits[] = {
            {'s', 1'000'000'000}, {'m', 1'000'000}, {'u', 1'000}, {'n', 1}};
        for (const auto& [unit, nanos] : kUnits) {
            if (format[2] == unit) return ParsedFormat{Type::timestamp, nanos};
        }
        return std::nullopt;
    }
    if (format.starts_with("d:")) {
        // "d:precision,scale" or "d:precision,scale,bits"
        const std::string_view fields = format.substr(2);
        const std::size_t comma = fields.find(',');
        if (comma == std::string_view::npos) return std::nullopt;
        std::string_view rest = fields.substr(comma + 1);
        const std::size_t bits_at = rest.find(',');
        if (bits_at != std::string_view::npos) {
            // A bit width other than 128 is refused: "d:10,2,256" gives nullopt, while
            // "d:38,-3,128" gives a scale of -3.
            if (rest.substr(bits_at + 1) != "128") return std::nullopt;
            rest = rest.substr(0, bits_at);
        }
        int scale = 0;
        bool negative = !rest.empty() && rest.front() == '-';
        if (negative) rest.remove_prefix(1);
        // At most three digits, so the scale stays within -999 to 999; the precision before the
        // comma is not checked.
        if (rest.empty() || rest.size() > 3) return std::nullopt;
        for (char c : rest) {
            if (c < '0' || c > '9') return std::nullopt;
            scale = scale * 10 + (c - '0');
        }
        return ParsedFormat{Type::decimal128, 1, negative ? -scale : scale};
    }
    return std::nullopt;
}

bool is_index_type(Type type) {
    return type >= Type::int8 && type <= Type::uint64;
}

// Bits are counted from the lowest bit of each byte, as in Arrow bitmaps: i = 10 reads bit 2 of
// byte 1.
bool bit_at(const void* bits, std::int64_t i) {
    return (static_cast<const std::uint8_t*>(bits)[i >> 3] >> (i & 7)) & 1;
}

template <class T>
T item(const ArrowArray& array, std::int64_t buffer, std::int64_t i) {
    T value;
    // Copied rather than dereferenced, so a buffer need not be aligned for T; i counts elements of
    // T, not bytes.
    std::memcpy(&value, static_cast<const char*>(array.buffers[buffer]) + i * std::int64_t{sizeof(T)}, sizeof value);
    return value;
}

// A value beyond what the model holds, found while reading a batch.
struct ValueRefused {
    const char* reason;
};

// Floor-divides the count into days and a non-negative remainder. With seconds (unit
// 1,000,000,000), a count of -1 gives days 0 and rest -1, which becomes day -1 at 86,399 seconds.
// For date32 the unit is a whole day, so the rest is always 0: midnight.
CellValue datetime_of(std::int64_t count, std::int64_t unit_nanos) {
    const std::int64_t per_day = kNanosPerDay / unit_nanos;
    std::int64_t days = count / per_day;
    std::int64_t rest = count % per_day;
    if (rest < 0) {
        rest += per_day;
        --days;
    }
    // The value is built before the check; when days is outside int32 it is thrown away with the
    // refusal.
    const DateTime value{static_cast<std::int32_t>(days), static_cast<std::uint64_t>(rest * unit_nanos)};
    if (days < std::numeric_limits<std::int32_t>::min() || days > std::numeric_limits<std::int32_t>::max() ||
        !is_valid(value)) {
        throw ValueRefused{"a date beyond the years -32767 to 32767"};
    }
    return CellValue::datetime(value);
}

std::string_view text_at(const char* data, std::int64_t begin, std::int64_t end) {
    return {data + begin, static_cast<std::size_t>(end - begin)};
}

}  // namespace

struct TableImport::Column {
    ParsedFormat format;
    std::unique_ptr<Column> values;  // a dictionary's, and then `format` is its index's

    // The value at position i of `array` (its offset counted in), or the
    // empty value for a null.
    CellValue value(const ArrowArray& array, std::int64_t i) const {
        if (format.type == Type::null) return {};
        // A null_count of zero means no nulls and the bitmap is not read; any other count, the
        // unknown -1 included, reads it when there is one.
        if (array.null_count != 0 && array.buffers[0] != nullptr && !bit_at(array.buffers[0], i)) return {};
        // The index comes from this array; the dictionary's own offset is added and its value,
        // with its own validity, is read from the dictionary array.
        if (values) return values->value(*array.dictionary, array.dictionary->offset + index(array, i));
        switch (format.type) {
            case Type::boolean: return CellValue::boolean(bit_at(array.buffers[1], i));
            case Type::int8: return CellValue::integer(item<std::int8_t>(array, 1, i));
            case Type::uint8: return CellValue::integer(item<std::uint8_t>(array, 1, i));
            case Type::int16: return CellValue::integer(item<std::int16_t>(array, 1, i));
            case Type::uint16: return CellValue::integer(item<std::uint16_t>(array, 1, i));
            case Type::int32: return CellValue::integer(item<std::int32_t>(array, 1, i));
            // A uint32 can exceed int32, so it goes through whole_number_value like the 64-bit
            // types; the narrower ones fit CellValue::integer as they are.
            case Type::uint32: return whole_number_value(std::uint64_t{item<std::uint32_t>(array, 1, i)});
            case Type::int64: return whole_number_value(item<std::int64_t>(array, 1, i));
            case Type::uint64: return whole_number_value(item<std::uint64_t>(array, 1, i));
            case Type::float32: return CellValue::number(item<float>(array, 1, i));
            case Type::float64: return CellValue::number(item<double>(array, 1, i));
            case Type::utf8: {
                const auto* data = static_cast<const char*>(array.buffers[2]);
                // Offsets i and i + 1 bound the text in buffer 2; i already includes the array's
                // offset.
                return CellValue::text(text_at(data, item<std::int32_t>(array, 1, i), item<std::int32_t>(array, 1, i + 1)));
            }
            case Type::large_utf8: {
                const auto* data = static_cast<const char*>(array.buffers[2]);
                return CellValue::text(text_at(data, item<std::int64_t>(array, 1, i), item<std::int64_t>(array, 1, i + 1)));
            }
            case Type::utf8_view: return CellValue::text(view_text(array, i));
            case Type::date32: return datetime_of(item<std::int32_t>(array, 1, i), kNanosPerDay);
            case Type::date64: return datetime_of(item<std::int64_t>(array, 1, i), 1'000'000);
            case Type::timestamp: return datetime_of(item<std::int64_t>(array, 1, i), format.unit_nanos);
            case Type::decimal128: {
                // Two 64-bit words, the low one first, as the machine (little-endian) keeps them.
                return decimal_value(item<__int128>(array, 1, i), format.scale);
            }
            case Type::null: break;
        }
        return {};
    }

private:
    // Reads a dictionary index of the column's integer type as int64; the default covers int64,
    // and a uint64 index is cast.
    std::int64_t index(const ArrowArray& array, std::int64_t i) const {
        switch (format.type) {
            case Type::int8: return item<std::int8_t>(array, 1, i);
            case Type::uint8: return item<std::uint8_t>(array, 1, i);
            case Type::int16: return item<std::int16_t>(array, 1, i);
            case Type::uint16: return item<std::uint16_t>(array, 1, i);
            case Type::int32: return item<std::int32_t>(array, 1, i);
            case Type::uint32: return item<std::uint32_t>(array, 1, i);
            case Type::uint64: return static_cast<std::int64_t>(item<std::uint64_t>(array, 1, i));
            default: return item<std::int64_t>(array, 1, i);
        }
    }

    // A string view: 16 bytes, its length first; up to 12 bytes lie in the
    // view itself, longer texts in a data buffer (index, then offset).
    static std::string_view view_text(const ArrowArray& array, std::int64_t i) {
        // Buffer 0 is validity and buffer 1 the views, so data buffers start at 2. A long view
        // keeps a 4-byte prefix at bytes 4 to 7, skipped here, its buffer index at 8 and its
        // offset at 12.
        const char* view = static_cast<const char*>(array.buffers[1]) + i * 16;
        std::int32_t length, buffer, offset;
        std::memcpy(&length, view, 4);
        if (length <= 12) return {view + 4, static_cast<std::size_t>(length)};
        std::memcpy(&buffer, view + 8, 4);
        std::memcpy(&offset, view + 12, 4);
        const auto* data = static_cast<const char*>(array.buffers[2 + buffer]);
        return {data + offset, static_cast<std::size_t>(length)};
    }
};

namespace {

// Returns null with `refused` set to the type's description. A dictionary recurses into its
// values' schema, each level adding "a dictionary of " before the inner message.
std::unique_ptr<TableImport::Column> column_of(const ArrowSchema& schema, std::string& refused) {
    // A missing format becomes "", which parse_format refuses.
    const std::string_view format = schema.format == nullptr ? "" : schema.format;
    const std::optional<ParsedFormat> parsed = parse_format(format);
    if (!parsed) {
        refused = type_text(format);
        return nullptr;
    }
    auto column = std::make_unique<TableImport::Column>(TableImport::Column{*parsed, nullptr});
    if (schema.dictionary != nullptr) {
        if (!is_index_type(parsed->type)) {
            refused = "a dictionary indexed by " + type_text(format);
            return nullptr;
        }
        column->values = column_of(*schema.dictionary, refused);
        if (!column->values) {
            refused = "a dictionary of " + refused;
            return nullptr;
        }
    }
    return column;
}

}  // namespace

TableImport::TableImport() = default;
TableImport::TableImport(TableImport&&) noexcept = default;
TableImport& TableImport::operator=(TableImport&&) noexcept = default;
TableImport::~TableImport() = default;

Result<TableImport> TableImport::of_schema(const ArrowSchema& schema) {
    // The schema of a record batch is a struct; any other top-level format is refused with its
    // description.
    if (schema.format == nullptr || std::string_view(schema.format) != "+s") {
        return Result<TableImport>::failure("the stream's schema is not a table: " +
                                            type_text(schema.format == nullptr ? "" : schema.format));
    }
    TableImport table;
    // names_ and columns_ grow together, so index c names column c in add_batch's messages.
    for (std::int64_t i = 0; i < schema.n_children; ++i) {
        const ArrowSchema& child = *schema.children[i];
        std::string name = child.name == nullptr ? "" : child.name;
        std::string refused;
        std::unique_ptr<Column> column = column_of(child, refused);
        if (!column) {
            return Result<TableImport>::failure("column '" + name + "' has the type " + refused +
                                                ", which a sheet cannot hold");
        }
        table.names_.push_back(std::move(name));
        table.columns_.push_back(std::move(column));
    }
    return table;
}

Result<bool> TableImport::add_batch(const ArrowArray& batch, Coordinate origin,
                                    const std::vector<std::optional<std::string>>& styles, BulkCells& out) const {
    // Children are matched to columns by position only.
    if (batch.n_children != static_cast<std::int64_t>(columns_.size())) {
        return Result<bool>::failure("a batch of the stream does not have the schema's columns");
    }
    // Keeps origin.row + batch.length within Row's maximum, written as a subtraction so the sum
    // itself cannot overflow.
    if (batch.length > std::int64_t{std::numeric_limits<Row>::max()} - origin.row) {
        return Result<bool>::failure("the table's rows run past row " + std::to_string(std::numeric_limits<Row>::max()));
    }
    // The views borrow from `styles`, which outlives the call; columns past the end of `styles`
    // are unstyled, and extra styles are ignored.
    std::vector<std::optional<std::string_view>> style_views(columns_.size());
    for (std::size_t c = 0; c < columns_.size() && c < styles.size(); ++c) {
        if (styles[c]) style_views[c] = *styles[c];
    }
    // A null row of the struct itself writes no cells but still takes its row, since row is
    // computed from r.
    const bool rows_may_be_null = batch.null_count != 0 && batch.n_buffers > 0 && batch.buffers[0] != nullptr;
    // c and r live outside the try so the catch can name the column and row where the refusal
    // happened.
    std::size_t c = 0;
    std::int64_t r = 0;
    try {
        for (; r < batch.length; ++r) {
            if (rows_may_be_null && !bit_at(batch.buffers[0], batch.offset + r)) continue;
            const auto row = static_cast<Row>(origin.row + r);
            for (c = 0; c < columns_.size(); ++c) {
                const ArrowArray& array = *batch.children[c];
                // The child's offset and the batch's both count, as each child is sliced on its
                // own.
                CellValue value = columns_[c]->value(array, array.offset + batch.offset + r);
                // Nulls and the null type are skipped, so they leave no cell rather than an empty
                // one.
                if (value.kind() == ValueKind::empty) continue;
                out.add({row, static_cast<Col>(origin.column + c)}, std::move(value), style_views[c]);
            }
        }
    } catch (const ValueRefused& refused) {
        return Result<bool>::failure("column '" + names_[c] + "', row " + std::to_string(origin.row + r) + ": " +
                                     refused.reason);
    }
    return true;
}

}  // namespace tabrix::arrow
