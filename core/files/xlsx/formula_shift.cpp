#include "core/files/xlsx/formula_shift.hpp"

#include "core/files/xlsx/grid.hpp"
#include "core/utils.hpp"

namespace tabrix::xlsx {
namespace {

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
// Characters that continue a name, so that a reference cannot start or end next to them.
bool is_name_char(char c) { return is_letter(c) || is_digit(c) || c == '_' || c == '.' || c == '\\'; }

// One side of a reference: "$B$3", "B3", "$B" or "3" (with its dollars).
struct Side {
    bool column_fixed = false, row_fixed = false;
    std::int64_t column = 0, row = 0;  // 0 where the side has none
    std::size_t end = 0;
};

// The side starting at `at`, or one with end == at.
Side read_side(std::string_view text, std::size_t at) {
    Side side;
    std::size_t i = at;
    const bool first_dollar = i < text.size() && text[i] == '$';
    if (first_dollar) ++i;
    const std::size_t letters = i;
    while (i < text.size() && is_letter(text[i]) && i - letters < 4) {
        side.column = side.column * 26 + ((text[i] | 0x20) - 'a' + 1);
        ++i;
    }
    side.column_fixed = first_dollar && i > letters;
    bool row_dollar = false;
    if (i > letters && i < text.size() && text[i] == '$') {
        row_dollar = true;
        ++i;
    } else if (i == letters) {
        row_dollar = first_dollar;
    }
    const std::size_t digits = i;
    while (i < text.size() && is_digit(text[i]) && i - digits < 8) {
        side.row = side.row * 10 + (text[i] - '0');
        ++i;
    }
    side.row_fixed = row_dollar && i > digits;
    if ((i == letters && i == digits) || (i == digits && row_dollar) || (i > digits && side.row == 0)) {
        side.end = at;
        return side;
    }
    side.end = i;
    return side;
}

bool whole_cell(const Side& side) { return side.column != 0 && side.row != 0; }

// The side moved and written, or false when it leaves the grid.
bool append_moved(std::string& out, const Side& side, std::int64_t rows, std::int64_t columns) {
    if (side.column != 0) {
        const std::int64_t column = side.column_fixed ? side.column : side.column + columns;
        if (column < 1 || column > kLastColumn) return false;
        if (side.column_fixed) out += '$';
        const std::size_t at = out.size();
        out.resize(at + column_letters_size(static_cast<Col>(column)));
        write_column_letters(out.data() + at, static_cast<Col>(column));
    }
    if (side.row != 0) {
        const std::int64_t row = side.row_fixed ? side.row : side.row + rows;
        if (row < 1 || row > kLastRow) return false;
        if (side.row_fixed) out += '$';
        out += std::to_string(row);
    }
    return true;
}

// Copies a quoted run ("text" or 'sheet name', the quote doubled inside) from `at`.
std::size_t copy_quoted(std::string& out, std::string_view text, std::size_t at) {
    const char quote = text[at];
    std::size_t i = at + 1;
    while (i < text.size()) {
        if (text[i] == quote) {
            if (i + 1 < text.size() && text[i + 1] == quote) {
                i += 2;
                continue;
            }
            ++i;
            break;
        }
        ++i;
    }
    out.append(text.substr(at, i - at));
    return i;
}

}  // namespace

std::string shift_formula(std::string_view text, std::int64_t rows, std::int64_t columns) {
    std::string out;
    out.reserve(text.size() + 8);
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '"' || c == '\'') {
            i = copy_quoted(out, text, i);
            continue;
        }
        if (c == '[') {  // structured references and external books stay as written
            const std::size_t end = text.find(']', i);
            const std::size_t stop = end == std::string_view::npos ? text.size() : end + 1;
            out.append(text.substr(i, stop - i));
            i = stop;
            continue;
        }
        const bool starts = (is_letter(c) || is_digit(c) || c == '$') && (i == 0 || !is_name_char(text[i - 1]));
        if (!starts) {
            out += c;
            ++i;
            continue;
        }
        const Side first = read_side(text, i);
        std::size_t end = first.end;
        Side second;
        const bool range = end > i && end < text.size() && text[end] == ':';
        if (range) {
            second = read_side(text, end + 1);
            if (second.end > end + 1) end = second.end;
        }
        const bool paired = range && second.end > first.end + 1;
        const bool followed = end < text.size() && (is_name_char(text[end]) || text[end] == '(' || text[end] == '!');
        // A lone column or row is a name or a number, not a reference; a pair
        // of them is a range only when both are of one kind.
        const bool cells = whole_cell(first) && (!paired || whole_cell(second));
        const bool lines = paired && !whole_cell(first) && !whole_cell(second) &&
                           (first.column != 0) == (second.column != 0);
        if (first.end == i || followed || !(cells || lines)) {
            // Not a reference: copy the whole name or number.
            std::size_t stop = i + 1;
            while (stop < text.size() && is_name_char(text[stop])) ++stop;
            out.append(text.substr(i, stop - i));
            i = stop;
            continue;
        }
        std::string moved;
        bool on_grid = append_moved(moved, first, rows, columns);
        if (paired) {
            moved += ':';
            on_grid = on_grid && append_moved(moved, second, rows, columns);
        }
        out += on_grid ? moved : "#REF!";
        i = paired ? end : first.end;
    }
    return out;
}

}  // namespace tabrix::xlsx
