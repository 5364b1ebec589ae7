#include "core/structs/book.hpp"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <numeric>
#include <string>

#include "core/files/piece_out.hpp"
#include "core/json_out.hpp"
#include "core/parallel.hpp"
#include "core/structs/document_walk.hpp"

namespace tabrix {

Shared<Sheet> Book::add_sheet(std::string_view name, std::string_view sheet_state) {
    ChangeLock lock(*this);
    return sheets_.emplace_back(Shared<Sheet>::make(std::string(name), std::string(sheet_state)));
}

Shared<Sheet> Book::copy_sheet(const Shared<Sheet>& source) {
    ChangeLock lock(*this);
    auto copy = Shared<Sheet>::make(*source);
    copy->set_name("Sheet " + std::to_string(sheets_.size() + 1));
    return sheets_.emplace_back(std::move(copy));
}

Shared<Sheet> Book::get_sheet_index(std::int32_t idx) const {
    ReadLock lock(this->lock());
    if (idx < 0 || static_cast<std::size_t>(idx) >= sheets_.size()) return {};
    return sheets_[static_cast<std::size_t>(idx)];
}

Shared<Sheet> Book::get_sheet_name(std::string_view name) const {
    ReadLock lock(this->lock());
    for (const auto& sheet : sheets_) {
        if (sheet->name() == name) return sheet;
    }
    return {};
}

std::vector<Shared<Sheet>> Book::sheets() const {
    ReadLock lock(this->lock());
    return sheets_;
}

std::size_t Book::sheet_count() const {
    ReadLock lock(this->lock());
    return sheets_.size();
}

}  // namespace tabrix

// ---- the document text ----

namespace tabrix {
namespace {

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

template <class Out>
void write_cell(Out& out, const Cell::View& cell) {
    out.ascii("{\"row\":");
    out.integer(cell.at().row);
    out.ascii(",\"column\":");
    out.integer(cell.at().column);
    out.ascii(",\"value\":");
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

// The whole text in order: everything but the cells through `serial`, the
// cells of each sheet through cells(sheet).
template <class Out, class Cells>
void write_document(Book::Walk& walk, Out& serial, Cells cells) {
    serial.ascii("{\"sheets\":[");
    for (std::size_t i = 0; i < walk.sheet_count(); ++i) {
        const Sheet::Walk& sheet = walk.sheet(i);
        if (i > 0) serial.ascii(",");
        write_sheet_head(serial, sheet);
        cells(sheet);
        write_sheet_tail(serial, sheet);
    }
    serial.ascii("]}");
}

// The cells are most of the text: a sheet's are measured and written in
// pieces on the worker pool, each piece at its own place in the text, so the
// text does not depend on the split.
constexpr std::size_t kPiece = parallel::kGrain;

std::size_t pieces_of(const Sheet::Walk& sheet) {
    return std::max<std::size_t>(parallel::piece_count(sheet.cell_count(), kPiece), 1);
}

template <class Unit>
bool write_units(Book::Walk& walk, const JsonLayout& layout, Unit* out) {
    PauseOnExit pause(walk);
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
    return serial.filled() && pieces_filled.load(std::memory_order_relaxed) && next_piece == layout.pieces.size() &&
           walk.unchanged();
}

}  // namespace

JsonLayout measure_json(Book::Walk& walk) {
    PauseOnExit pause(walk);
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

bool write_json(Book::Walk& walk, const JsonLayout& layout, void* out, std::size_t unit_size) {
    switch (unit_size) {
        case 1: return write_units(walk, layout, static_cast<std::uint8_t*>(out));
        case 2: return write_units(walk, layout, static_cast<std::uint16_t*>(out));
        case 4: return write_units(walk, layout, static_cast<std::uint32_t*>(out));
        default: walk.pause(); return false;
    }
}

void write_json_bytes(Book::Walk& walk, PieceOut& out) {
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
