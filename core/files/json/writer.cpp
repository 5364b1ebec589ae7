#include "core/files/json/writer.hpp"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <optional>
#include <string>

#include "core/files/json/json_out.hpp"
#include "core/files/piece_out.hpp"
#include "core/threads/parallel.hpp"

namespace tabrix {
namespace {

using json::write_decimal;

// What the text says, put down through any writer of json_out.hpp. Keys are
// written as ASCII text: they never need escaping.

template <class Out>
void write_value(Out& out, const CellValue& value) {
    switch (value.kind()) {
        case ValueKind::empty: out.ascii("null"); return;
        case ValueKind::text: out.string(value.as_text()); return;
        case ValueKind::number: out.real(value.as_number()); return;
        case ValueKind::integer: out.integer(value.as_integer()); return;
        case ValueKind::boolean: out.ascii(value.as_boolean() ? "true" : "false"); return;
        case ValueKind::datetime: out.datetime(value.as_datetime()); return;
    }
}

// The data type member of the usual codes, by DataTypeCode up to `other`.
constexpr std::string_view kDataTypeMembers[] = {
    ",\"data_type\":\"General\"", ",\"data_type\":\"s\"", ",\"data_type\":\"n\"",
    ",\"data_type\":\"b\"",       ",\"data_type\":\"d\"", ",\"data_type\":\"f\"",
};

// Copies a key or punctuation to `out` and returns its end.
template <std::size_t Size>
[[gnu::always_inline]] inline char* put(char* out, const char (&text)[Size]) {
    std::memcpy(out, text, Size - 1);
    return out + Size - 1;
}

// {"row":4294967295,"column":65535,"value":
constexpr std::size_t kCellHeadMaxSize = 41;

template <class Out>
void write_cell(Out& out, const Cell::View& cell) {
    // The fields before the value, in one run: most of what a cell writes.
    out.template ascii_run<kCellHeadMaxSize>([&](char* text) __attribute__((always_inline)) {
        text = write_decimal(put(text, "{\"row\":"), cell.at().row);
        text = write_decimal(put(text, ",\"column\":"), cell.at().column);
        return put(text, ",\"value\":");
    });
    write_value(out, cell.value());
    if (const auto formula = cell.formula()) {
        out.ascii(",\"formula\":");
        out.string(*formula);
    }
    if (cell.code() == DataTypeCode::other) {
        out.ascii(",\"data_type\":");
        out.string(cell.data_type());
    } else {
        out.ascii(kDataTypeMembers[static_cast<std::size_t>(cell.code())]);
    }
    if (const auto style_id = cell.style_id()) {
        out.ascii(",\"style_id\":");
        out.string(*style_id);
    }
    if (const auto hidden_value = cell.hidden_value()) {
        out.ascii(",\"hidden_value\":");
        out.string(*hidden_value);
    }
    out.ascii("}");
}

// The cells at positions [first, last) of a sheet, each but the sheet's
// first after a comma.
template <class Out>
void write_cells(Out& out, const Sheet::Walk& sheet, std::size_t first, std::size_t last) {
    bool after_another = first > 0;
    sheet.cells(first, last, [&](const Cell::View& cell) {
        if (after_another) out.ascii(",");
        after_another = true;
        write_cell(out, cell);
    });
}

template <class Out, class Items, class Write>
void write_separated(Out& out, const Items& items, Write write) {
    bool first = true;
    for (const auto& item : items) {
        if (!first) out.ascii(",");
        first = false;
        write(item);
    }
}

// The sheet object up to the cells: {"name":...,"cells":[
template <class Out>
void write_sheet_head(Out& out, const Sheet::Walk& sheet) {
    out.ascii("{\"name\":");
    out.string(sheet.name());
    out.ascii(",\"sheet_state\":");
    out.string(sheet.sheet_state());
    out.ascii(",\"merge_cells\":[");
    write_separated(out, sheet.merge_cells(), [&](const MergedRange& range) {
        const std::uint32_t bounds[] = {range.start_row, range.end_row, range.start_col, range.end_col};
        out.ascii("[");
        write_separated(out, bounds, [&](std::uint32_t bound) { out.integer(bound); });
        out.ascii("]");
    });
    out.ascii("],\"cells\":[");
}

// "rows":{"4":{"row_num":4,"height":20.0,"hidden":true}}, followed by a
// comma, when there are entries: the default follows in the caller.
template <class Out, class Entries, class Fields>
void write_entries(Out& out, const Entries& entries, std::string_view opening, std::string_view number_key,
                   std::string_view size_key, Fields fields) {
    if (entries.empty()) return;
    out.ascii(opening);
    write_separated(out, entries, [&](const auto& entry) {
        const auto [number, size] = fields(entry);
        out.ascii("\"");
        out.integer(number);
        out.ascii("\":{");
        out.ascii(number_key);
        out.integer(number);
        out.ascii(",");
        out.ascii(size_key);
        out.real(size);
        out.ascii(entry.hidden ? ",\"hidden\":true}" : ",\"hidden\":false}");
    });
    out.ascii("},");
}

// The sheet object after the cells: ],"row_dimensions":...}
template <class Out>
void write_sheet_tail(Out& out, const Sheet::Walk& sheet) {
    out.ascii("],\"row_dimensions\":{");
    write_entries(out, sheet.rows(), "\"rows\":{", "\"row_num\":", "\"height\":",
                  [](const RowEntry& entry) { return std::pair{entry.row_num, entry.height}; });
    out.ascii("\"default_height\":");
    out.real(sheet.default_height());
    out.ascii("},\"column_dimensions\":{");
    write_entries(out, sheet.columns(), "\"columns\":{", "\"col_num\":", "\"width\":",
                  [](const ColumnEntry& entry) { return std::pair{entry.col_num, entry.width}; });
    out.ascii("\"default_width\":");
    out.real(sheet.default_width());
    out.ascii("},\"comments\":[");
    bool after_another = false;
    sheet.comments([&](const CommentView& comment) {
        if (after_another) out.ascii(",");
        after_another = true;
        out.ascii("{\"row\":");
        out.integer(comment.at.row);
        out.ascii(",\"column\":");
        out.integer(comment.at.column);
        out.ascii(",\"author\":");
        out.string(comment.author);
        out.ascii(",\"text\":");
        out.string(comment.text);
        out.ascii("}");
    });
    out.ascii("]}");
}

// The whole text in order, as parts: parts.text(write) for each stretch
// between the cells, where write(out) puts it down through any writer, and
// parts.cells(sheet) for the cells of each sheet. Either returns false to
// stop there, and so does this.
template <class Parts>
bool document_parts(const Book::Walk& walk, Parts& parts) {
    if (!parts.text([](auto& out) { out.ascii("{\"sheets\":["); })) return false;
    for (std::size_t i = 0; i < walk.sheet_count(); ++i) {
        const Sheet::Walk& sheet = walk.sheet(i);
        const bool written = parts.text([&](auto& out) {
            if (i > 0) out.ascii(",");
            write_sheet_head(out, sheet);
        }) && parts.cells(sheet) && parts.text([&](auto& out) { write_sheet_tail(out, sheet); });
        if (!written) return false;
    }
    return parts.text([](auto& out) { out.ascii("]}"); });
}

// The parts of the whole text: everything but the cells through `serial`,
// the cells of each sheet through cells(sheet).
template <class Out, class Cells>
struct SerialParts {
    template <class Write>
    bool text(Write write) {
        write(serial);
        return true;
    }
    bool cells(const Sheet::Walk& sheet) {
        cells_of(sheet);
        return true;
    }

    Out& serial;
    Cells& cells_of;
};

template <class Out, class Cells>
void write_document(const Book::Walk& walk, Out& serial, Cells cells) {
    SerialParts<Out, Cells> parts{serial, cells};
    document_parts(walk, parts);
}

// The cells are most of the text: a sheet's are measured and written in
// pieces on the worker pool, each piece at its own place in the text, so the
// text does not depend on the split.
constexpr std::size_t kPiece = parallel::kGrain;

std::size_t pieces_of(const Sheet::Walk& sheet) {
    return std::max<std::size_t>(parallel::piece_count(sheet.cell_count(), kPiece), 1);
}

template <class Unit>
bool write_units(const Book::Walk& walk, const JsonLayout& layout, Unit* out) {
    // Where each piece begins, counted from the first.
    std::vector<std::size_t> starts(layout.pieces.size() + 1);
    std::partial_sum(layout.pieces.begin(), layout.pieces.end(), starts.begin() + 1);
    json::Write<Unit> serial(out, out + layout.length);
    std::atomic<bool> pieces_filled{true};
    std::size_t next_piece = 0;
    write_document(walk, serial, [&](const Sheet::Walk& sheet) {
        const std::size_t first_piece = next_piece;
        next_piece += pieces_of(sheet);
        Unit* const cells =
            next_piece <= layout.pieces.size() ? serial.skip(starts[next_piece] - starts[first_piece]) : nullptr;
        if (cells == nullptr) {
            pieces_filled.store(false, std::memory_order_relaxed);
            return;
        }
        parallel::for_each_piece(
            sheet.cell_count(),
            [&](std::size_t piece, std::size_t first, std::size_t last) {
                Unit* const begin = cells + (starts[first_piece + piece] - starts[first_piece]);
                json::Write<Unit> written(begin, begin + layout.pieces[first_piece + piece]);
                write_cells(written, sheet, first, last);
                if (!written.filled()) pieces_filled.store(false, std::memory_order_relaxed);
            },
            kPiece);
    });
    return serial.filled() && pieces_filled.load(std::memory_order_relaxed) && next_piece == layout.pieces.size();
}

// The text in one pass. A part (a stretch between cells, or one cell) is
// written whole or not at all: one that does not fit, or holds a character
// too wide for the units, is measured, the room made for it, and the text
// taken up again at that part.
class OnePass {
public:
    OnePass(const Book::Walk& walk, TextRoom& room) : walk_(walk), room_(room) {}

    std::optional<std::size_t> run() {
        for (;;) {
            bool done = false;
            switch (room_.unit_size()) {
                case 1: done = write_rest<std::uint8_t>(); break;
                case 2: done = write_rest<std::uint16_t>(); break;
                case 4: done = write_rest<std::uint32_t>(); break;
                default: return std::nullopt;
            }
            if (done) return used_;
            if (!room_.make_room(used_, needed_.length(), needed_.widest())) return std::nullopt;
        }
    }

private:
    // The parts not yet written, in units of one size, counted as they go
    // by: document_parts() stops at the first that needs room.
    template <class Unit>
    class Rest {
    public:
        explicit Rest(OnePass& pass)
            : pass_(pass),
              units_(static_cast<Unit*>(pass.room_.units())),
              end_(units_ + pass.room_.capacity()),
              widest_(pass.room_.widest()) {}

        template <class Write>
        bool text(Write write) {
            return part_++ < pass_.written_ || put(write);
        }
        bool cells(const Sheet::Walk& sheet) {
            const std::size_t first = part_;
            part_ += sheet.cell_count();
            if (part_ <= pass_.written_) return true;
            const std::size_t from = pass_.written_ - first;
            return sheet.cells_while(from, sheet.cell_count(), [&](const Cell::View& cell) {
                const bool after_another = pass_.written_ > first;
                return put([&](auto& out) {
                    if (after_another) out.ascii(",");
                    write_cell(out, cell);
                });
            }) == sheet.cell_count();
        }

    private:
        // Writes a part whole; false, with it measured, when it needs room.
        template <class Write>
        bool put(Write write) {
            json::Write<Unit> out(units_ + pass_.used_, end_, widest_);
            write(out);
            if (out.failed()) {
                pass_.needed_ = json::Measure();
                write(pass_.needed_);
                return false;
            }
            pass_.used_ = static_cast<std::size_t>(out.at() - units_);
            ++pass_.written_;
            return true;
        }

        OnePass& pass_;
        Unit* const units_;
        Unit* const end_;
        const char32_t widest_;
        std::size_t part_ = 0;
    };

    template <class Unit>
    bool write_rest() {
        Rest<Unit> rest(*this);
        return document_parts(walk_, rest);
    }

    const Book::Walk& walk_;
    TextRoom& room_;
    std::size_t written_ = 0;  // parts
    std::size_t used_ = 0;     // code units
    json::Measure needed_;
};

}  // namespace

std::optional<std::size_t> write_json_in_one_pass(const Book::Walk& walk, TextRoom& room) {
    return OnePass(walk, room).run();
}

JsonLayout measure_json(const Book::Walk& walk) {
    JsonLayout layout;
    std::vector<char32_t> widest;  // by piece
    json::Measure serial;
    write_document(walk, serial, [&](const Sheet::Walk& sheet) {
        const std::size_t first_piece = layout.pieces.size();
        layout.pieces.resize(first_piece + pieces_of(sheet));
        widest.resize(layout.pieces.size());
        parallel::for_each_piece(
            sheet.cell_count(),
            [&](std::size_t piece, std::size_t first, std::size_t last) {
                json::Measure measured;
                write_cells(measured, sheet, first, last);
                layout.pieces[first_piece + piece] = measured.length();
                widest[first_piece + piece] = measured.widest();
            },
            kPiece);
    });
    layout.length = std::accumulate(layout.pieces.begin(), layout.pieces.end(), serial.length());
    layout.widest = serial.widest();
    for (const char32_t piece : widest) layout.widest = std::max(layout.widest, piece);
    return layout;
}

bool write_json(const Book::Walk& walk, const JsonLayout& layout, void* out, std::size_t unit_size) {
    switch (unit_size) {
        case 1: return write_units(walk, layout, static_cast<std::uint8_t*>(out));
        case 2: return write_units(walk, layout, static_cast<std::uint16_t*>(out));
        case 4: return write_units(walk, layout, static_cast<std::uint32_t*>(out));
        default: return false;
    }
}

void write_json(const Book::Walk& walk, ByteSink& sink) {
    PieceOut out(sink);
    json::Utf8 serial(out.text());
    write_document(walk, serial, [&](const Sheet::Walk& sheet) {
        out.rest();
        write_in_order(
            out, sheet.cell_count(),
            [&](std::size_t first, std::size_t last, std::string& into) {
                json::Utf8 piece(into);
                write_cells(piece, sheet, first, last);
            },
            kPiece);
    });
    out.finish();
}

}  // namespace tabrix
