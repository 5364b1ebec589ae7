#include "core/files/json/document_reader.hpp"

#include <array>
#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include <simdjson.h>

#include "core/files/json/json_syntax.hpp"
#include "core/text/numbers.hpp"

namespace tabrix {
namespace {

namespace dom = simdjson::dom;

// Documents nest six deep; deeper text is refused before it is read.
constexpr std::size_t kMaxDepth = 64;

// Where a field sits, as a chain of frames on the stack: nothing is written
// down unless a field is wrong.
struct Where {
    const Where* parent = nullptr;
    std::string_view key;  // a member of an object, or else
    std::size_t index = 0;  // an item of an array
    bool member_of_map = false;  // a member of "rows" or "columns", keyed by a number

    Where at(std::string_view member) const { return {this, member}; }
    Where at(std::size_t item) const { return {this, {}, item}; }
    Where in_map(std::string_view member) const { return {this, member, 0, true}; }

    std::string path() const {
        if (parent == nullptr) return "the document";
        std::string text = parent->parent == nullptr ? std::string() : parent->path();
        if (member_of_map) return text + "[\"" + std::string(key) + "\"]";
        if (key.empty()) return text + "[" + std::to_string(index) + "]";
        return text.empty() ? std::string(key) : text + "." + std::string(key);
    }
};

// A wrong field: caught once, at the top, and turned into the failure.
struct WrongField {
    std::string message;
};

[[noreturn]] void wrong(const Where& where, std::string_view message) {
    throw WrongField{where.path() + ": " + std::string(message)};
}

std::string found(dom::element value) {
    switch (value.type()) {
        case dom::element_type::ARRAY: return "an array";
        case dom::element_type::OBJECT: return "an object";
        case dom::element_type::INT64: return std::to_string(std::int64_t(value));
        case dom::element_type::UINT64: return std::to_string(std::uint64_t(value));
        case dom::element_type::DOUBLE: {
            char text[kFloatTextMaxSize];
            return "the number " + std::string(text, write_float_text(text, double(value)));
        }
        case dom::element_type::STRING: return "a string";
        case dom::element_type::BOOL: return bool(value) ? "true" : "false";
        case dom::element_type::NULL_VALUE: return "null";
    }
    return "something else";
}

[[noreturn]] void expected(const Where& where, dom::element value, std::string_view what) {
    wrong(where, "expected " + std::string(what) + ", found " + found(value));
}

// An integer from `low` to `high`.
template <class T>
T integer(dom::element value, const Where& where, std::int64_t low = 0,
          std::int64_t high = std::numeric_limits<T>::max()) {
    std::int64_t number = 0;
    if (value.is_int64()) number = std::int64_t(value);
    if (!value.is_int64() || number < low || number > high) {
        expected(where, value, "an integer from " + std::to_string(low) + " to " + std::to_string(high));
    }
    return static_cast<T>(number);
}

std::string_view string(dom::element value, const Where& where) {
    if (!value.is_string()) expected(where, value, "a string");
    return std::string_view(value);
}

bool boolean(dom::element value, const Where& where) {
    if (!value.is_bool()) expected(where, value, "true or false");
    return bool(value);
}

// A size: any number, or null for the NaN or infinity the writer wrote so.
double dimension(dom::element value, const Where& where) {
    if (value.is_null()) return std::numeric_limits<double>::quiet_NaN();
    if (!value.is_number()) expected(where, value, "a number or null");
    if (value.is_double()) return double(value);
    return value.is_int64() ? double(std::int64_t(value)) : double(std::uint64_t(value));
}

dom::array array(dom::element value, const Where& where) {
    if (!value.is_array()) expected(where, value, "an array");
    return dom::array(value);
}

// The members of an object, each under one of `keys` (in any order, at most
// once); a member left out is null, and must be optional.
struct Key {
    std::string_view name;
    bool required = true;
};

template <std::size_t N>
std::array<std::optional<dom::element>, N> members(dom::element value, const Where& where,
                                                   const std::array<Key, N>& keys) {
    if (!value.is_object()) expected(where, value, "an object");
    std::array<std::optional<dom::element>, N> found{};
    for (dom::key_value_pair member : dom::object(value)) {
        std::size_t i = 0;
        while (i < N && keys[i].name != member.key) ++i;
        if (i == N) wrong(where, "unexpected key \"" + std::string(member.key) + "\"");
        if (found[i]) wrong(where, "the key \"" + std::string(member.key) + "\" appears twice");
        found[i] = member.value;
    }
    for (std::size_t i = 0; i < N; ++i) {
        if (keys[i].required && !found[i]) wrong(where, "missing key \"" + std::string(keys[i].name) + "\"");
    }
    return found;
}

// ---- cells ----

// A date-time is written as a string, as a text is, and the document says
// which only by the data type. A book gives a date-time "d", which a formula
// turns into "f" (the date-time is its cached result): under those a string
// in the document's date-time form reads as one, though a text in exactly
// that form under a formula, which is rare, reads so too. Any other type is
// never a date-time's own; under "s" the text is the likelier by far.
bool may_hold_datetime(std::string_view data_type) { return data_type == "d" || data_type == "f"; }

CellValue value_of(dom::element value, std::string_view data_type, const Where& where) {
    switch (value.type()) {
        case dom::element_type::NULL_VALUE: return {};
        case dom::element_type::BOOL: return CellValue::boolean(bool(value));
        case dom::element_type::DOUBLE: return CellValue::number(double(value));
        case dom::element_type::INT64:
        case dom::element_type::UINT64:
            return CellValue::integer(integer<std::int32_t>(value, where, std::numeric_limits<std::int32_t>::min()));
        case dom::element_type::STRING: {
            const std::string_view text(value);
            if (may_hold_datetime(data_type)) {
                if (const auto datetime = parse_document_datetime(text)) return CellValue::datetime(*datetime);
            }
            return CellValue::text(text);
        }
        default: expected(where, value, "null, true, false, a number or a string");
    }
}

constexpr std::array<Key, 7> kCellKeys{{{"row"},
                                        {"column"},
                                        {"value"},
                                        {"formula", false},
                                        {"data_type"},
                                        {"style_id", false},
                                        {"hidden_value", false}}};

PlacedCell cell(dom::element item, const Where& where) {
    const auto [row, column, value, formula, data_type, style_id, hidden_value] = members(item, where, kCellKeys);
    const Coordinate at{integer<Row>(*row, where.at("row")), integer<Col>(*column, where.at("column"))};
    const std::string_view type = string(*data_type, where.at("data_type"));
    const auto optional_text = [&](const std::optional<dom::element>& text, std::string_view key) {
        return text ? std::optional(string(*text, where.at(key))) : std::nullopt;
    };
    const CellTexts texts{optional_text(formula, "formula"), optional_text(style_id, "style_id"),
                          optional_text(hidden_value, "hidden_value")};
    return {at, Shared<Cell>::make(at, value_of(*value, type, where.at("value")), type, texts)};
}

// ---- sheets ----

MergedRange merged_range(dom::element item, const Where& where) {
    const dom::array numbers = array(item, where);
    if (numbers.size() != 4) wrong(where, "expected 4 numbers, found " + std::to_string(numbers.size()));
    return {integer<Row>(numbers.at(0), where.at(std::size_t{0})), integer<Row>(numbers.at(1), where.at(1)),
            integer<Col>(numbers.at(2), where.at(2)), integer<Col>(numbers.at(3), where.at(3))};
}

// The number a member of "rows" or "columns" is keyed by, which its entry repeats.
template <class T>
void check_entry_key(std::string_view key, T number, const Where& where) {
    T keyed = 0;
    const auto [end, error] = std::from_chars(key.data(), key.data() + key.size(), keyed);
    const bool canonical = error == std::errc() && end == key.data() + key.size() && (key.size() == 1 || key[0] != '0');
    if (!canonical || keyed != number) {
        wrong(where, "the entry of " + std::to_string(number) + " is keyed \"" + std::string(key) + "\"");
    }
}

// The names in "row_dimensions" or "column_dimensions".
struct DimensionKeys {
    std::string_view entries;  // "rows"
    std::string_view number;   // "row_num"
    std::string_view size;     // "height"
    std::string_view default_size;
    double default_value;
};

constexpr DimensionKeys kRowKeys{"rows", "row_num", "height", "default_height", kDefaultRowHeight};
constexpr DimensionKeys kColumnKeys{"columns", "col_num", "width", "default_width", kDefaultColumnWidth};

// The entries of row or column dimensions, whose default must be the one
// every sheet has.
template <class Entry, class Number>
std::vector<Entry> dimensions(dom::element value, const Where& where, const DimensionKeys& names) {
    const auto [map, default_size] = members(value, where, std::array<Key, 2>{{{names.entries, false},
                                                                               {names.default_size}}});
    const Where default_at = where.at(names.default_size);
    if (dimension(*default_size, default_at) != names.default_value) {
        char text[kFloatJsonMaxSize];
        expected(default_at, *default_size, std::string(text, write_float_json(text, names.default_value)));
    }
    std::vector<Entry> read;
    if (!map) return read;
    const Where map_at = where.at(names.entries);
    if (!map->is_object()) expected(map_at, *map, "an object");
    std::unordered_set<Number> keyed;
    for (dom::key_value_pair member : dom::object(*map)) {
        const Where at = map_at.in_map(member.key);
        const std::array<Key, 3> keys{{{names.number}, {names.size}, {"hidden"}}};
        const auto [number, size, hidden] = members(member.value, at, keys);
        const Number n = integer<Number>(*number, at.at(names.number));
        check_entry_key(member.key, n, at);
        // A key is its number's one spelling: a number met twice is a key that appears twice.
        if (!keyed.insert(n).second) wrong(map_at, "the key \"" + std::string(member.key) + "\" appears twice");
        read.push_back({n, dimension(*size, at.at(names.size)), boolean(*hidden, at.at("hidden"))});
    }
    return read;
}

Shared<Comment> comment(dom::element item, const Where& where) {
    constexpr std::array<Key, 4> keys{{{"row"}, {"column"}, {"author"}, {"text"}}};
    const auto [row, column, author, text] = members(item, where, keys);
    const Coordinate at{integer<Row>(*row, where.at("row")), integer<Col>(*column, where.at("column"))};
    return Shared<Comment>::make(at, std::string(string(*text, where.at("text"))),
                                 std::string(string(*author, where.at("author"))));
}

constexpr std::array<Key, 7> kSheetKeys{{{"name"},
                                         {"sheet_state"},
                                         {"merge_cells"},
                                         {"cells"},
                                         {"row_dimensions"},
                                         {"column_dimensions"},
                                         {"comments"}}};

Shared<Sheet> sheet(dom::element item, const Where& where) {
    const auto [name, state, merges, cells, row_dimensions, column_dimensions, comments] =
        members(item, where, kSheetKeys);
    SheetContent content;
    content.name = string(*name, where.at("name"));
    content.sheet_state = string(*state, where.at("sheet_state"));

    const Where merges_at = where.at("merge_cells");
    for (std::size_t i = 0; dom::element range : array(*merges, merges_at)) {
        content.merge_cells.push_back(merged_range(range, merges_at.at(i++)));
    }

    const Where cells_at = where.at("cells");
    const dom::array cell_items = array(*cells, cells_at);
    content.cells.reserve(cell_items.size());
    for (std::size_t i = 0; dom::element item : cell_items) content.cells.push_back(cell(item, cells_at.at(i++)));

    content.rows = dimensions<RowEntry, Row>(*row_dimensions, where.at("row_dimensions"), kRowKeys);
    content.columns = dimensions<ColumnEntry, Col>(*column_dimensions, where.at("column_dimensions"), kColumnKeys);

    const Where comments_at = where.at("comments");
    for (std::size_t i = 0; dom::element item : array(*comments, comments_at)) {
        content.comments.push_back(comment(item, comments_at.at(i++)));
    }
    return Shared<Sheet>::make(std::move(content));
}

Shared<Book> book(dom::element document) {
    const Where where;
    const auto [sheets] = members(document, where, std::array<Key, 1>{{{"sheets"}}});
    const Where sheets_at = where.at("sheets");
    std::vector<Shared<Sheet>> read;
    for (std::size_t i = 0; dom::element item : array(*sheets, sheets_at)) {
        read.push_back(sheet(item, sheets_at.at(i++)));
    }
    return Shared<Book>::make(std::move(read));
}

// The signatures a ZIP archive opens with, as an XLSX workbook does.
bool is_zip_archive(std::string_view text) {
    return text.starts_with("PK\x03\x04") || text.starts_with("PK\x05\x06") || text.starts_with("PK\x07\x08");
}

std::string syntax_message(std::string_view text, simdjson::error_code error) {
    if (is_zip_archive(text)) {
        return "invalid JSON at line 1, column 1: a ZIP archive, such as an XLSX workbook, which cannot be loaded: "
               "only a book's JSON text can";
    }
    if (text.starts_with("\xEF\xBB\xBF")) {
        return "invalid JSON at line 1, column 1: a byte-order mark (U+FEFF), which only bytes may begin with";
    }
    if (const auto found = json::find_syntax_error(text, kMaxDepth)) {
        const json::TextPosition at = json::position_of(text, found->offset);
        return "invalid JSON at line " + std::to_string(at.line) + ", column " + std::to_string(at.column) + ": " +
               std::string(found->reason);
    }
    return "invalid JSON: " + std::string(simdjson::error_message(error));
}

}  // namespace

Result<Shared<Book>> read_document(std::string_view text) {
    dom::parser parser;
    dom::element document;
    simdjson::error_code error = parser.allocate(text.size(), kMaxDepth);
    if (!error) error = parser.parse(text.data(), text.size()).get(document);
    if (error == simdjson::MEMALLOC) throw std::bad_alloc();
    if (error) return Result<Shared<Book>>::failure(syntax_message(text, error));
    try {
        return book(document);
    } catch (const WrongField& field) {
        return Result<Shared<Book>>::failure(field.message);
    }
}

}  // namespace tabrix
