#include "core/files/csv.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "core/files/look/shown_values.hpp"
#include "core/files/piece_out.hpp"
#include "core/files/shown_area.hpp"

namespace tabrix {
namespace {

// Runs of empty rows longer than this are left out of a piece of cells (see
// GappedPiece): a sheet with a cell at row 1 and one at row 4,000,000,000
// still writes in little memory.
constexpr std::uint64_t kInlineBlankBytes = 1 << 16;

// One pass over the bytes: find_first_of would search the set once a byte.
bool needs_quotes(std::string_view field) {
    return std::any_of(field.begin(), field.end(), [](char c) { return c == ',' || c == '"' || c == '\r' || c == '\n'; });
}

// A row of one empty field is written "" (as Python's csv module does):
// an empty line reads back as a row of no fields.
constexpr std::string_view kEmptyAlone = "\"\"";

bool looks_like_formula(std::string_view text) {
    return !text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos;
}

// `alone`: the field is the only one of its row; `lead` goes before the
// field's text, inside its quotes.
void append_field(std::string& out, std::string_view field, bool alone, std::string_view lead) {
    if (field.empty() && alone) {
        out += kEmptyAlone;
        return;
    }
    if (!needs_quotes(field)) {
        out += lead;
        out += field;
        return;
    }
    out += '"';
    out += lead;
    for (std::size_t quote; (quote = field.find('"')) != std::string_view::npos; field.remove_prefix(quote + 1)) {
        out.append(field.data(), quote + 1);
        out += '"';
    }
    out += field;
    out += '"';
}

// Where the text stands: the row being written and the column of its last
// field (0 before the first).
struct Position {
    std::uint64_t row = 1;
    Col column = 0;
};

class CsvFormat {
public:
    // `shown`: the values as their formats show them, or none for their text forms.
    CsvFormat(const Sheet::Walk& sheet, Col columns, bool escape_formulas, const look::Stylesheet& styles,
              const look::ShownValues* shown)
        : sheet_(sheet), columns_(columns), escape_formulas_(escape_formulas), styles_(styles), shown_(shown) {}

    Col columns() const { return columns_; }

    // The cells at positions [first, last), starting where the cells before
    // them left the text.
    void format(std::size_t first, std::size_t last, GappedPiece& piece) const {
        Position at = position_before(first);
        std::string shown;
        sheet_.cells(first, last, [&](const Cell::View& cell) {
            const Coordinate coordinate = cell.at();
            if (coordinate.row == 0 || coordinate.column == 0) return;
            if (coordinate.row > at.row) {
                end_row(piece.text, at.column);
                blank_rows(piece, coordinate.row - at.row - 1);
                at = {coordinate.row, 0};
            }
            piece.text.append(coordinate.column - at.column - (at.column == 0 ? 1 : 0), ',');
            const bool text = cell.value().kind() == ValueKind::text;
            const auto append = [&](std::string_view field) {
                const bool neutralised = escape_formulas_ && text && looks_like_formula(field);
                append_field(piece.text, field, columns_ == 1, neutralised ? "'" : "");
            };
            if (shown_ && show(cell, shown)) {
                append(shown);
            } else {
                cell.value().with_text_form(append);
            }
            at.column = coordinate.column;
        });
    }

    // Ends the row whose last field is at `column` (0 for none), padding it
    // to the full width.
    void end_row(std::string& out, Col column) const {
        if (column == 0 && columns_ == 1) out += kEmptyAlone;
        out.append(columns_ - (column == 0 ? 1 : column), ',');
        out += "\r\n";
    }

    Position position_before(std::size_t first) const {
        Position at;
        for (std::size_t i = first; i-- > 0;) {
            bool found = false;
            sheet_.cells(i, i + 1, [&](const Cell::View& cell) {
                const Coordinate coordinate = cell.at();
                if (coordinate.row == 0 || coordinate.column == 0) return;
                at = {coordinate.row, coordinate.column};
                found = true;
            });
            if (found) break;
        }
        return at;
    }

private:
    // What the cell shows into `out`; false when that is its text form.
    bool show(const Cell::View& cell, std::string& out) const {
        const auto style_id = cell.style_id();
        const std::optional<std::size_t> style = style_id ? styles_.style_index(*style_id) : std::nullopt;
        if (shown_->shows_text_form(cell.value(), style)) return false;
        out.clear();
        shown_->show(cell.value(), style, out);
        return true;
    }

    void blank_rows(GappedPiece& piece, std::uint64_t count) const {
        if (count * columns_ > kInlineBlankBytes) {
            piece.gaps.push_back({piece.text.size(), 0, count});
            return;
        }
        for (std::uint64_t i = 0; i < count; ++i) end_row(piece.text, 0);
    }

    const Sheet::Walk& sheet_;
    Col columns_;
    bool escape_formulas_;
    const look::Stylesheet& styles_;
    const look::ShownValues* shown_;
};

// Puts down `count` empty rows a piece at a time.
void write_blank_rows(PieceOut& out, const CsvFormat& format, std::uint64_t count) {
    std::string line;
    format.end_row(line, 0);
    const std::uint64_t per_piece = std::max<std::uint64_t>(1, PieceOut::kPieceSize / line.size());
    std::string block;
    for (std::uint64_t i = 0; i < std::min(count, per_piece); ++i) block += line;
    for (; count >= per_piece; count -= per_piece) {
        out.text() += block;
        out.rest();
    }
    block.resize(count * line.size());
    out.text() += block;
    out.rest();
}

}  // namespace

void write_csv(const LoneSheetWalk& walk, ByteSink& sink, const CsvOptions& options) {
    const Sheet::Walk& sheet = walk.sheet();
    const Row rows = sheet.max_row();
    check_shown_area(sheet.name(), rows, sheet.max_column(), options.max_cells);
    // Without a stylesheet, the default one: General, and the default
    // date-time format.
    const look::Stylesheet plain;
    const look::Stylesheet& styles = options.styles ? *options.styles : plain;
    std::optional<look::ShownValues> shown;
    if (options.shown) shown.emplace(styles);
    PieceOut out(sink);
    if (options.bom) out.text() += "\xEF\xBB\xBF";
    const CsvFormat format(sheet, sheet.max_column(), options.escape_formulas, styles, shown ? &*shown : nullptr);
    if (rows == 0 || format.columns() == 0) return out.finish();
    in_order<GappedPiece>(
        sheet.cell_count(), [&](std::size_t first, std::size_t last, GappedPiece& piece) { format.format(first, last, piece); },
        [&](GappedPiece& piece) {
            take_gapped(out, piece, [&](std::uint64_t, std::uint64_t count) { write_blank_rows(out, format, count); });
        });
    const Position at = format.position_before(sheet.cell_count());
    format.end_row(out.text(), at.column);
    write_blank_rows(out, format, rows - at.row);
    out.finish();
}

}  // namespace tabrix
