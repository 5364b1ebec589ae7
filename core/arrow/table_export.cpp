/*
 * Turns a sheet's cells into Arrow C data interface column buffers covering the smallest rectangle
 * that holds every cell, optionally taking the first row as column names. of_sheet walks the cells
 * three times: first to learn each column's value kinds and text sizes, then to write aside the
 * text forms of non-text values in text columns, then to fill the buffers. The third pass consumes
 * the aside forms by position, so every pass must see the cells in the same order, and row order
 * is assumed throughout. All buffers share one 64-byte-aligned block owned by the table, so each
 * column's pointers live as long as the table.
 */
#include "core/arrow/table_export.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <optional>
#include <set>

#include "core/memory/fresh_pages.hpp"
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
    // Days times kNanosPerDay must fit int64 with one day of margin for the nanoseconds within a
    // day: max / kNanosPerDay is 106751, so kMaxDays is 106750, about 292 years either side of the
    // epoch.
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

// The facts of one column gathered in the first pass; finer_than_micros marks a date-time whose
// nanoseconds are not a multiple of 1000.
struct ColumnPlan {
    Kinds kinds = 0;
    bool finer_than_micros = false;
    bool all_fit_nanos = true;
    std::size_t text_bytes = 0;  // of its texts, and once the layout is text, of every value's text form
    std::size_t others = 0;      // values other than texts

    // Empty cells never decide the layout. For example, {integer, number, empty} gives float64,
    // while {integer, text} gives text. Date-times use nanoseconds only when some value needs them
    // and all of them fit; otherwise they are stored as microseconds.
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

// tsu: and tsn: are timestamps without a time zone; U is the text type with 64-bit offsets. The
// final return only covers out-of-range enum values.
const char* format_of(Layout layout, bool long_offsets) {
    switch (layout) {
        case Layout::null: return "n";
        case Layout::int64: return "l";
        case Layout::float64: return "g";
        case Layout::boolean: return "b";
        case Layout::micros: return "tsu:";
        case Layout::nanos: return "tsn:";
        case Layout::text: return long_offsets ? "U" : "u";
    }
    return "n";
}

// Bit i of an Arrow bitmap is bit i%8 of byte i/8, least significant first, so row 10 sets bit 2
// of byte 1.
void set_bit(std::uint8_t* bits, std::int64_t i) { bits[i >> 3] |= static_cast<std::uint8_t>(1u << (i & 7)); }

template <class T>
void put(void* values, std::int64_t i, T value) {
    std::memcpy(static_cast<char*>(values) + i * std::int64_t{sizeof(T)}, &value, sizeof value);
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
        // A taken name gets the first free suffix from _2, and generated names are checked as
        // well; names x, x, x_2 become x, x_2, x_2_2.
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

// Where each buffer of a column lies in the table's memory, and how large it is.
struct Placement {
    std::size_t validity = 0, values = 0, texts = 0;
    // Text columns zero only their validity, since their offsets and texts are written in full.
    // Other layouts need zeroed values for rows with no cell, and boolean bits need them because
    // set_bit only ORs bits in.
    std::size_t values_size = 0;  // what must start zeroed: validity up to the end of the values
};

constexpr std::size_t kAlign = 64;  // as Arrow recommends
// Rounds up to a multiple of 64: 65 becomes 128 and 0 stays 0.
std::size_t aligned(std::size_t size) { return (size + kAlign - 1) / kAlign * kAlign; }

// A text column's offsets, written as its rows are reached.
struct TextCursor {
    std::int64_t written = 0;  // bytes of texts
    std::int64_t rows = 0;     // rows given an offset
};

// Gives every row from cursor.rows through up_to the current byte count as its start offset, so
// skipped rows get zero-length entries. For texts "ab" at row 0 and "c" at row 2 in three rows,
// the offsets end as 0, 2, 2, 3.
void write_offsets_to(ExportedTable::Column& column, TextCursor& cursor, std::int64_t up_to) {
    const bool long_offsets = column.format[0] == 'U';
    void* offsets = const_cast<void*>(column.values);
    for (; cursor.rows <= up_to; ++cursor.rows) {
        if (long_offsets) {
            put<std::int64_t>(offsets, cursor.rows, cursor.written);
        } else {
            put<std::int32_t>(offsets, cursor.rows, static_cast<std::int32_t>(cursor.written));
        }
    }
}

}  // namespace

// An empty sheet returns the table as made, with no columns.
std::shared_ptr<const ExportedTable> ExportedTable::of_sheet(const Sheet::Walk& sheet, bool header) {
    auto table = std::make_shared<ExportedTable>();
    const std::size_t count = sheet.cell_count();
    if (count == 0) return table;

    // First what the rectangle is, and what each column holds.
    Row first_row = 0, last_row = 0;
    Col first_column = std::numeric_limits<Col>::max(), last_column = 0;
    // plans is indexed by absolute column, so max_column must bound every cell's column.
    std::vector<ColumnPlan> plans(std::size_t{sheet.max_column()} + 1);
    bool first = true;
    sheet.peek_cells([&](const Cell::View& cell) {
        const Coordinate at = cell.at();
        // first_row comes from the first cell seen and last_row from the last, which is right only
        // when cells come in row order.
        if (first) first_row = at.row;
        first = false;
        last_row = at.row;
        first_column = std::min(first_column, at.column);
        last_column = std::max(last_column, at.column);
        // Header cells widen the rectangle but add nothing to any column's kinds.
        if (header && at.row == first_row) return;
        ColumnPlan& plan = plans[at.column];
        const std::optional<DateTime> when = datetime_of(cell);
        const ValueKind kind = when ? ValueKind::datetime : cell.value().kind();
        plan.kinds |= bit(kind);
        if (kind == ValueKind::text) {
            plan.text_bytes += cell.value().as_text().size();
        } else if (kind != ValueKind::empty) {
            ++plan.others;
        }
        if (when) {
            plan.finer_than_micros = plan.finer_than_micros || when->nanos % 1000 != 0;
            plan.all_fit_nanos = plan.all_fit_nanos && fits_nanos(*when);
        }
    });
    const Row first_data_row = header ? first_row + 1 : first_row;
    // With a header and every cell in the first row, rows is 0.
    const std::int64_t rows = std::int64_t{last_row} - first_data_row + 1;
    table->rows_ = rows;
    const std::size_t width = std::size_t{last_column} - first_column + 1;
    std::vector<Layout> layouts(width);
    for (std::size_t c = 0; c < width; ++c) layouts[c] = plans[first_column + c].layout();

    // The text forms of the values of text columns that are not texts are
    // written aside now, in sheet order, so that the memory is sized
    // exactly and no number is formatted twice.
    std::string formed;
    std::vector<std::uint16_t> formed_sizes;  // each at most kFloatTextMaxSize
    std::size_t aside = 0;
    for (std::size_t c = 0; c < width; ++c) {
        // aside ends up equal to the count of forms the second pass writes, so formed_sizes never
        // grows past its reservation.
        if (layouts[c] == Layout::text) aside += plans[first_column + c].others;
    }
    if (aside != 0) {
        constexpr std::size_t kUsualForm = 20;  // most numbers, and date-times to the second
        formed.reserve(aside * kUsualForm);
        formed_sizes.reserve(aside);
        sheet.peek_cells([&](const Cell::View& cell) {
            const Coordinate at = cell.at();
            // This filter must match the third pass exactly, or the positional index into
            // formed_sizes would pair forms with the wrong cells.
            if ((header && at.row == first_row) || layouts[at.column - first_column] != Layout::text) return;
            const std::optional<DateTime> when = datetime_of(cell);
            // A "d" text that parses is formed here as a date-time; plain texts and empty cells
            // are copied directly later.
            if (!when && (cell.value().kind() == ValueKind::text || cell.value().kind() == ValueKind::empty)) return;
            const std::size_t before = formed.size();
            (when ? CellValue::datetime(*when) : cell.value()).append_text_form(formed);
            formed_sizes.push_back(static_cast<std::uint16_t>(formed.size() - before));
            // text_bytes now covers these forms too, so the texts buffer is sized exactly.
            plans[cell.at().column].text_bytes += formed.size() - before;
        });
    }

    // Then the memory of every buffer, in one block.
    const auto bits_size = static_cast<std::size_t>((rows + 7) / 8);
    std::vector<Placement> places(width);
    std::size_t total = 0;
    table->columns_.resize(width);
    for (std::size_t c = 0; c < width; ++c) {
        const ColumnPlan& plan = plans[first_column + c];
        // A column whose text bytes exceed INT32_MAX needs 64-bit offsets; this is decided only
        // after text_bytes is final.
        const bool long_offsets = plan.text_bytes > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());
        table->columns_[c].format = format_of(layouts[c], long_offsets);
        Placement& place = places[c];
        place.validity = total;
        // A null column takes no memory and gets no buffers.
        if (layouts[c] == Layout::null) continue;
        std::size_t values = static_cast<std::size_t>(rows) * 8;
        if (layouts[c] == Layout::boolean) values = bits_size;
        // Offsets need rows+1 entries: three rows with 32-bit offsets take 16 bytes, which aligns
        // to 64.
        if (layouts[c] == Layout::text) values = static_cast<std::size_t>(rows + 1) * (long_offsets ? 8 : 4);
        place.values = place.validity + aligned(bits_size);
        // For 100 rows of int64: bits_size 13 aligns to 64 and values take 800 bytes, so
        // values_size is 864 and the column spans 64 + 832 = 896 bytes.
        place.values_size = aligned(bits_size) + (layouts[c] == Layout::text ? 0 : values);
        place.texts = place.values + aligned(values);
        total = place.texts + aligned(layouts[c] == Layout::text ? plan.text_bytes : 0);
    }
    // The max with 8 keeps the allocation non-empty when every column is null. The block starts
    // uninitialised, so only the ranges zeroed below can be relied on.
    table->memory_ = std::make_unique_for_overwrite<std::uint8_t[]>(std::max<std::size_t>(total, 8));
    std::uint8_t* memory = table->memory_.get();
    prefer_huge_pages(memory, total);
    for (std::size_t c = 0; c < width; ++c) {
        Column& column = table->columns_[c];
        if (layouts[c] == Layout::null) continue;
        std::memset(memory + places[c].validity, 0, places[c].values_size);
        column.validity = memory + places[c].validity;
        column.values = memory + places[c].values;
        column.texts = reinterpret_cast<const char*>(memory + places[c].texts);
    }

    // Then the values, row after row.
    std::vector<std::string> names(width);
    std::vector<TextCursor> cursors(width);
    std::size_t formed_at = 0, formed_index = 0;  // the next text form written aside
    sheet.peek_cells([&](const Cell::View& cell) {
        const Coordinate at = cell.at();
        const std::size_t c = at.column - first_column;
        Column& column = table->columns_[c];
        const CellValue& value = cell.value();
        if (header && at.row == first_row) {
            // Names come from the header cells' text forms; a column with no header cell keeps an
            // empty name, which unique_names later replaces with its letters.
            value.append_text_form(names[c]);
            return;
        }
        const std::int64_t r = std::int64_t{at.row} - first_data_row;
        // Empty cells and cells in null columns never get their validity bit set, so they read as
        // null.
        if (value.kind() == ValueKind::empty || layouts[c] == Layout::null) return;
        void* values = const_cast<void*>(column.values);
        switch (layouts[c]) {
            case Layout::null: return;
            case Layout::int64: put<std::int64_t>(values, r, value.as_integer()); break;
            case Layout::float64:
                put<double>(values, r, value.kind() == ValueKind::integer ? value.as_integer() : value.as_number());
                break;
            case Layout::boolean:
                if (value.as_boolean()) set_bit(static_cast<std::uint8_t*>(values), r);
                break;
            case Layout::micros: {
                const DateTime when = *datetime_of(cell);
                // Microseconds drop any sub-microsecond part: day 1 with 1500 nanoseconds is
                // stored as 86400000001.
                put<std::int64_t>(values, r, when.days * kMicrosPerDay + static_cast<std::int64_t>(when.nanos / 1000));
                break;
            }
            case Layout::nanos: {
                const DateTime when = *datetime_of(cell);
                put<std::int64_t>(values, r, when.days * kNanosPerDay + static_cast<std::int64_t>(when.nanos));
                break;
            }
            case Layout::text: {
                TextCursor& cursor = cursors[c];
                write_offsets_to(column, cursor, r);
                std::string_view text;
                // A "d" text that parsed as a date-time was formed aside in the second pass, so it
                // takes that form rather than the document's text.
                if (value.kind() == ValueKind::text && !datetime_of(cell)) {
                    text = value.as_text();
                } else {
                    text = std::string_view(formed).substr(formed_at, formed_sizes[formed_index++]);
                    formed_at += text.size();
                }
                text.copy(const_cast<char*>(column.texts) + cursor.written, text.size());
                cursor.written += static_cast<std::int64_t>(text.size());
                break;
            }
        }
        // Reached only for rows that received a value.
        set_bit(const_cast<std::uint8_t*>(column.validity), r);
    });
    for (std::size_t c = 0; c < width; ++c) {
        Column& column = table->columns_[c];
        if (layouts[c] == Layout::null) {
            column.null_count = rows;
            continue;
        }
        // This writes the closing offset, plus zero-length entries for any rows after the last
        // text.
        if (layouts[c] == Layout::text) write_offsets_to(column, cursors[c], rows);
        std::int64_t valid = 0;
        // Bits past rows in the last byte are never set, so the popcount counts real rows only.
        for (std::size_t i = 0; i < bits_size; ++i) valid += std::popcount(column.validity[i]);
        column.null_count = rows - valid;
    }
    if (header) names = unique_names(std::move(names), first_column);
    for (std::size_t c = 0; c < width; ++c) {
        // Without a header, each column is named by its letters.
        table->columns_[c].name = header ? names[c] : letters_of(static_cast<Col>(first_column + c));
    }
    return table;
}

}  // namespace tabrix::arrow
