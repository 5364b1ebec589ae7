/*
 * Reads one worksheet part in a single forward pass. It appends its cells, row and column entries
 * and merged ranges to a SheetContent that the caller owns. WorksheetReader handles the depth-two
 * children sheetData, cols and mergeCells and skips every other element. It carries the current
 * row and column from cell to cell, so cells and rows without an r attribute continue from the one
 * before. It also remembers each shared formula's master by its si index, so later cells in the
 * group get the formula shifted to their place. At the end, the row and column entries are sorted,
 * keeping the last one given for each number.
 */
#include "core/files/xlsx/worksheet_reader.hpp"

#include <algorithm>
#include <charconv>
#include <limits>
#include <optional>

#include <boost/unordered/unordered_flat_map.hpp>

#include "core/errors.hpp"
#include "core/files/xlsx/cell_reference.hpp"
#include "core/files/xlsx/formula_shift.hpp"
#include "core/files/xlsx/rich_text.hpp"
#include "core/files/xlsx/serial_dates.hpp"
#include "core/files/xlsx/unreadable.hpp"
#include "core/files/xlsx/workbook_reader.hpp"
#include "core/files/xlsx/xml_scanner.hpp"
#include "core/threads/parallel.hpp"

namespace tabrix::xlsx {
namespace {

using Event = XmlScanner::Event;

// The bounds come from the Row and Col types, so a read position always fits the coordinate it is
// stored in.
constexpr std::uint64_t kMostRow = std::numeric_limits<Row>::max();
constexpr std::uint64_t kMostColumn = std::numeric_limits<Col>::max();
// Rows read between two looks at the stop request.
constexpr std::size_t kRowsBetweenStops = 4096;

// from_chars accepts no '+', and no '-' for an unsigned type. The whole text must be digits, and a
// value too large for T gives nullopt.
template <class T>
std::optional<T> unsigned_number(std::string_view text) {
    T value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// The whole text must parse. A value out of a double's range, such as "1e400", gives nullopt, and
// so does a leading '+'.
std::optional<double> float_number(std::string_view text) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// An integer written with no point or exponent that fits 32 bits, else
// nullopt. Most numbers of a sheet are such: read by hand, digit by digit.
std::optional<std::int32_t> integer_number(std::string_view text) {
    const bool negative = !text.empty() && text[0] == '-';
    const std::size_t first = negative ? 1 : 0;
    // At most ten digits, so the 64-bit sum cannot overflow. Example: "-2147483648" fits, but
    // "2147483648" is out of range and returns nullopt, and number_of then reads it as a double.
    if (text.size() == first || text.size() - first > 10) return std::nullopt;
    std::int64_t value = 0;
    for (std::size_t i = first; i < text.size(); ++i) {
        // Unsigned wraparound turns characters below '0' into large values, so one comparison
        // rejects anything that is not a digit.
        const unsigned digit = static_cast<unsigned char>(text[i]) - '0';
        if (digit > 9) return std::nullopt;
        value = value * 10 + digit;
    }
    if (negative) value = -value;
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(value);
}

// A shared string's index, written in digits only; nullopt for anything
// else and for more digits than any table holds. One per string cell: read
// by hand.
std::optional<std::size_t> string_index(std::string_view text) {
    // Eighteen decimal digits stay below 2^64, so a 64-bit size_t cannot overflow. Larger indexes
    // are refused here and reported by value_of as out of the table.
    if (text.empty() || text.size() > 18) return std::nullopt;
    std::size_t value = 0;
    for (const char c : text) {
        const unsigned digit = static_cast<unsigned char>(c) - '0';
        if (digit > 9) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

struct SharedFormula {
    Coordinate at;
    std::string text;
};

// One <c> element's parts, as found.
struct RawCell {
    std::optional<std::string_view> reference;
    std::uint32_t format = 0;
    std::string_view type;
    std::string_view value;  // raw <v> text
    // An empty <v> counts as no value.
    bool has_value = false;
    std::string inline_text;
    std::string_view formula;  // raw <f> text
    bool has_formula = false;
    std::string_view formula_type;
    std::optional<std::uint32_t> shared_index;
};

class WorksheetReader {
public:
    WorksheetReader(std::string_view text, std::string_view part, const WorksheetContext& context,
                    SheetContent& content)
        : xml_(text, part), context_(context), content_(content) {}

    void read() {
        for (Event event; (event = xml_.next()) != Event::done;) {
            // Depth two holds the children of the worksheet root element.
            if (event != Event::start || xml_.depth() != 2) continue;
            if (xml_.is("sheetData")) {
                sheet_data();
            } else if (xml_.is("cols")) {
                columns();
            } else if (xml_.is("mergeCells")) {
                merges();
            } else {
                xml_.skip_element();
            }
        }
        // Sorts the row and column entries by number, keeping the last entry given for a number.
        keep_last(content_.rows, &RowEntry::row_num);
        keep_last(content_.columns, &ColumnEntry::col_num);
    }

private:
    [[noreturn]] void outside(std::string_view reference) {
        unreadable("sheet '" + std::string(context_.sheet_name) + "': the cell " + std::string(reference) +
                   " lies outside the rows 1 to " + std::to_string(kMostRow) + " and columns 1 to " +
                   std::to_string(kMostColumn) + " a book holds");
    }

    Coordinate checked(const CellReference& at, std::string_view reference) {
        // The row and column are checked against the type bounds before narrowing, so an oversized
        // reference is reported instead of wrapped.
        if (at.row > kMostRow || at.column > kMostColumn) outside(reference);
        return {static_cast<Row>(at.row), static_cast<Col>(at.column)};
    }

    void sheet_data() {
        // The loop runs until the end event at depth one, which closes sheetData. Nested end
        // events have greater depth.
        for (Event event; (event = xml_.next()) != Event::end || xml_.depth() > 1;) {
            if (event != Event::start) continue;
            if (xml_.is("row")) {
                // The stop request is checked every 4096 rows, with the first check at row 4096. A
                // stop throws WriteStopped out of the whole read.
                if (++rows_read_ % kRowsBetweenStops == 0 && parallel::stopped(context_.stop)) throw WriteStopped();
                row();
            } else {
                xml_.skip_element();
            }
        }
    }

    void row() {
        std::optional<std::string_view> number, height, custom, hidden;
        xml_.each_attribute([&](std::string_view name, std::string_view value) {
            if (name == "r") number = value;
            else if (name == "ht") height = value;
            else if (name == "customHeight") custom = value;
            else if (name == "hidden") hidden = value;
        });
        // An explicit r must be a whole number of at least 1. A row without r takes the number
        // after the previous row, so the first one is 1.
        if (number) {
            const auto read = unsigned_number<std::uint64_t>(*number);
            if (!read || *read == 0) xml_.fail_here("a row number that is not one");
            if (*read > kMostRow) outside("in row " + std::string(*number));
            row_ = static_cast<Row>(*read);
        } else {
            if (row_ == kMostRow) outside("in the row after " + std::to_string(kMostRow));
            ++row_;
        }
        const bool is_hidden = hidden && is_true(*hidden);
        // A row entry is kept only for a custom height that comes with ht, or for a hidden row. An
        // ht that does not parse, or is missing on a hidden row, gives kDefaultRowHeight.
        if ((custom && is_true(*custom) && height) || is_hidden) {
            const double size = height ? float_number(*height).value_or(kDefaultRowHeight) : kDefaultRowHeight;
            content_.rows.push_back({row_, size, is_hidden});
        }
        // Resetting the column makes cells without r in this row start at column 1.
        column_ = 0;
        for (Event event; (event = xml_.next()) != Event::end || xml_.depth() > 2;) {
            if (event != Event::start) continue;
            if (xml_.is("c")) {
                cell();
            } else {
                xml_.skip_element();
            }
        }
    }

    void cell() {
        RawCell raw;
        xml_.each_attribute([&](std::string_view name, std::string_view value) {
            if (name == "r") raw.reference = value;
            else if (name == "s") raw.format = unsigned_number<std::uint32_t>(value).value_or(0);
            else if (name == "t") raw.type = value;
        });
        Coordinate at;
        if (raw.reference) {
            const auto reference = read_cell_reference(*raw.reference);
            if (!reference) xml_.fail_here("a cell reference that is not one");
            at = checked(*reference, *raw.reference);
        } else {
            // A cell without r goes in the column after the previous cell: after C5 comes D5.
            if (column_ >= kMostColumn) outside("after column " + std::to_string(kMostColumn));
            at = {row_, static_cast<Col>(column_ + 1)};
        }
        // The row is taken from the reference as well, so a cell whose r names another row moves
        // the cells that follow it there.
        row_ = at.row;
        column_ = at.column;
        for (Event event; (event = xml_.next()) != Event::end || xml_.depth() > 3;) {
            if (event != Event::start) continue;
            if (xml_.is("v")) {
                raw.value = element_text();
                raw.has_value = !raw.value.empty();
            } else if (xml_.is("f")) {
                xml_.each_attribute([&](std::string_view name, std::string_view value) {
                    if (name == "t") raw.formula_type = value;
                    else if (name == "si") raw.shared_index = unsigned_number<std::uint32_t>(value);
                });
                raw.formula = element_text();
                raw.has_formula = true;
            } else if (xml_.is("is")) {
                // Rich text runs are joined into one plain text.
                read_rich_text(xml_, raw.inline_text);
            } else {
                xml_.skip_element();
            }
        }
        add(at, raw);
    }

    // The raw text of the element just started, which holds no elements.
    std::string_view element_text() {
        // Returns the text between the start and end tags, still undecoded. An element inside
        // fails the read.
        if (xml_.next() != Event::end) xml_.fail_here("an element inside a value");
        return xml_.raw_text();
    }

    // The decoded text lives in scratch_, so the returned view is good only until the next call.
    // Callers copy it into a CellValue or a string before decoding again.
    std::string_view decoded(std::string_view raw) {
        if (!needs_decoding(raw)) return raw;
        scratch_.clear();
        xml_.decode(raw, scratch_);
        return scratch_;
    }

    // Chooses the value by the t attribute and sets data_type to match. An unknown t falls back to
    // reading the value as a number.
    CellValue value_of(const RawCell& raw, std::string_view& data_type) {
        const std::string_view type = raw.type;
        if (type.empty() || type == "n") return number_of(raw, data_type);
        if (type == "s") {
            data_type = "s";
            if (!raw.has_value) return {};
            const auto index = string_index(raw.value);
            // The index must parse and lie inside the shared string table, or the read fails
            // naming both the index and the table size.
            if (!index || *index >= context_.strings.size()) {
                xml_.fail_here("shared string index " + std::string(raw.value) + " in a table of " +
                               std::to_string(context_.strings.size()));
            }
            return CellValue::text(context_.strings.at(*index));
        }
        if (type == "inlineStr") {
            data_type = "s";
            return CellValue::text(raw.inline_text);
        }
        // The types below all need a <v>, and without one the cell has no value.
        if (!raw.has_value) return {};
        if (type == "str") {
            data_type = "s";
            std::string text(decoded(raw.value));
            unescape_spreadsheet_text(text);
            return CellValue::text(text);
        }
        if (type == "b") {
            data_type = "b";
            return CellValue::boolean(is_true(raw.value));
        }
        if (type == "e") {
            data_type = "e";
            return CellValue::text(decoded(raw.value));
        }
        // A t="d" value is ISO text. When it does not parse as a date-time, it is kept as text
        // with data type "s".
        if (type == "d") {
            const std::string_view text = decoded(raw.value);
            if (const auto datetime = parse_document_datetime(text)) {
                data_type = "d";
                return CellValue::datetime(*datetime);
            }
            data_type = "s";
            return CellValue::text(text);
        }
        return number_of(raw, data_type);
    }

    CellValue number_of(const RawCell& raw, std::string_view& data_type) {
        if (!raw.has_value) return {};
        const std::string_view text = decoded(raw.value);
        // A number under a date format becomes a datetime only when it parses and
        // datetime_of_serial accepts it for the book's date system. Otherwise it is read as a
        // number.
        if (context_.formats.is_date(raw.format)) {
            if (const auto number = float_number(text)) {
                if (const auto datetime = datetime_of_serial(*number, context_.date1904)) {
                    data_type = "d";
                    return CellValue::datetime(*datetime);
                }
            }
        }
        data_type = "n";
        // "42" gives an integer, while "42.5" and "3000000000" give numbers. Any other text fails
        // the read.
        if (const auto integer = integer_number(text)) return CellValue::integer(*integer);
        if (const auto number = float_number(text)) return CellValue::number(*number);
        xml_.fail_here("a number that is not one: \"" + std::string(text.substr(0, 40)) + "\"");
    }

    std::optional<std::string> formula_of(const RawCell& raw, Coordinate at) {
        if (!raw.has_formula) return std::nullopt;
        std::string text(decoded(raw.formula));
        unescape_spreadsheet_text(text);  // a formula is written with the same escapes as a text
        // The master of a shared group carries the text and is stored with its cell. A follower
        // has empty text and gets the master's formula shifted by its offset, so a master at B2
        // and a follower at B5 give a shift of 3 rows and 0 columns. A follower met before any
        // master of its index keeps empty text and so has no formula.
        if (raw.formula_type == "shared" && raw.shared_index) {
            if (!text.empty()) {
                shared_[*raw.shared_index] = {at, text};
            } else if (const auto found = shared_.find(*raw.shared_index); found != shared_.end()) {
                text = shift_formula(found->second.text, std::int64_t{at.row} - found->second.at.row,
                                     std::int64_t{at.column} - found->second.at.column);
            }
        }
        if (text.empty()) return std::nullopt;
        // Stored with a leading '=', the same form the writer strips off.
        return "=" + text;
    }

    void add(Coordinate at, const RawCell& raw) {
        std::string_view data_type = "General";
        CellValue value = value_of(raw, data_type);
        const std::optional<std::string> formula = formula_of(raw, at);
        const std::string_view style = context_.formats.style_name(raw.format);
        // A cell with no value, no formula and no named style is dropped.
        if (value.kind() == ValueKind::empty && !formula && style.empty()) return;
        if (formula) data_type = "f";
        // A cell kept only for its style has data type "General", whatever its t attribute said.
        if (value.kind() == ValueKind::empty && !formula) data_type = "General";
        CellTexts texts;
        if (formula) texts.formula = *formula;
        if (!style.empty()) texts.style_id = style;
        content_.cells.push_back({at, Shared<Cell>::make_in(batch_, at, std::move(value), data_type, texts)});
    }

    void columns() {
        for (Event event; (event = xml_.next()) != Event::end || xml_.depth() > 1;) {
            if (event != Event::start || !xml_.is("col")) continue;
            std::optional<std::string_view> first, last, width, custom, hidden;
            xml_.each_attribute([&](std::string_view name, std::string_view value) {
                if (name == "min") first = value;
                else if (name == "max") last = value;
                else if (name == "width") width = value;
                else if (name == "customWidth") custom = value;
                else if (name == "hidden") hidden = value;
            });
            // A missing max means the range is the single column min. min="3" max="5" with a
            // custom width gives three entries, for columns 3, 4 and 5.
            const auto from = first ? unsigned_number<std::uint64_t>(*first) : std::nullopt;
            const auto to = last ? unsigned_number<std::uint64_t>(*last) : from;
            if (!from || !to || *from == 0 || *to < *from) xml_.fail_here("a column range that is not one");
            const bool is_hidden = hidden && is_true(*hidden);
            // Only columns with a custom width given by a width attribute, or hidden columns, get
            // entries.
            if (!(custom && is_true(*custom) && width) && !is_hidden) continue;
            // The range is checked before the loop, and since max is at least min, one check
            // covers every column in it.
            if (*to > kMostColumn) outside("in column " + std::to_string(*to));
            const double size = width ? float_number(*width).value_or(kDefaultColumnWidth) : kDefaultColumnWidth;
            for (std::uint64_t column = *from; column <= *to; ++column) {
                content_.columns.push_back({static_cast<Col>(column), size, is_hidden});
            }
        }
    }

    void merges() {
        for (Event event; (event = xml_.next()) != Event::end || xml_.depth() > 1;) {
            if (event != Event::start || !xml_.is("mergeCell")) continue;
            // A missing ref reads as empty text.
            const std::string_view text = xml_.attribute("ref").value_or("");
            const auto range = read_range_reference(text);
            if (!range) xml_.fail_here("a merged range that is not one");
            const Coordinate first = checked(range->first, text);
            const Coordinate last = checked(range->last, text);
            content_.merge_cells.push_back({first.row, last.row, first.column, last.column});
        }
    }

    // Entries in number order, the last given for a number kept.
    template <class Entry, class Number>
    static void keep_last(std::vector<Entry>& entries, Number Entry::*number) {
        // stable_sort keeps document order among equal numbers, so the pop_back below keeps the
        // last one given: two entries for row 4 leave only the second.
        std::stable_sort(entries.begin(), entries.end(),
                         [&](const Entry& a, const Entry& b) { return a.*number < b.*number; });
        std::vector<Entry> kept;
        kept.reserve(entries.size());
        for (const Entry& entry : entries) {
            if (!kept.empty() && kept.back().*number == entry.*number) kept.pop_back();
            kept.push_back(entry);
        }
        entries = std::move(kept);
    }

    XmlScanner xml_;
    const WorksheetContext& context_;
    SheetContent& content_;
    // The batch that make_in builds each cell in.
    cell_pool::Batch batch_;
    // The position of the last row and cell read, which rows and cells without r continue from.
    Row row_ = 0;
    std::uint32_t column_ = 0;
    std::size_t rows_read_ = 0;
    std::string scratch_;
    // Shared formula masters by si index. A later master with the same index replaces the earlier
    // one.
    boost::unordered_flat_map<std::uint32_t, SharedFormula> shared_;
};

}  // namespace

void read_worksheet(std::string_view text, std::string_view part, const WorksheetContext& context,
                    SheetContent& content) {
    WorksheetReader(text, part, context, content).read();
}

}  // namespace tabrix::xlsx
