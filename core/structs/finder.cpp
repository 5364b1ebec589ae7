#include "core/structs/finder.hpp"

#include <limits>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

#include <string.h>  // memmem

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include "core/listed.hpp"
#include "core/parallel.hpp"
#include "core/utils.hpp"

namespace tabrix {
namespace {

// ---- Patterns ----

std::string engine_message(int code) {
    PCRE2_UCHAR message[256];
    pcre2_get_error_message(code, message, sizeof message);
    return reinterpret_cast<const char*>(message);
}

std::string compile_error(int code, PCRE2_SIZE offset) {
    return "Error compiling regex: " + engine_message(code) + " at offset " + std::to_string(offset);
}

std::string match_error(int code) { return "Error matching regex: " + engine_message(code); }

// A pattern compiled by PCRE2 with UTF-8 semantics; one compiled pattern is
// matched from several threads at once.
class CompiledRegex {
public:
    static Result<CompiledRegex> compile(std::string_view pattern) {
        int code = 0;
        PCRE2_SIZE offset = 0;
        // An empty view may carry no pointer at all, which PCRE2 refuses.
        const char* text = pattern.empty() ? "" : pattern.data();
        pcre2_code* compiled = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(text), pattern.size(), PCRE2_UTF, &code,
                                             &offset, nullptr);
        if (compiled == nullptr) return Result<CompiledRegex>::failure(compile_error(code, offset));
        return CompiledRegex(compiled);
    }

    // Machine code where the platform has it; where it fails, matches fall
    // back to the interpreter, which answers the same.
    void try_jit() { pcre2_jit_compile(code_.get(), PCRE2_JIT_COMPLETE); }

    // Whether the pattern matches anywhere in `text`, as PCRE2 answers it: at
    // least 0 for a match, PCRE2_ERROR_NOMATCH for none, another negative
    // code when the engine gave up (match, depth or heap limit). The JIT's
    // small stack is not such a limit, so the interpreter retries those.
    int match_anywhere(std::string_view text) const {
        int outcome = match(text, 0);
        if (outcome == PCRE2_ERROR_JIT_STACKLIMIT) outcome = match(text, PCRE2_NO_JIT);
        return outcome;
    }

private:
    struct CodeFree {
        void operator()(pcre2_code* code) const { pcre2_code_free(code); }
    };
    struct MatchDataFree {
        void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
    };

    explicit CompiledRegex(pcre2_code* code) : code_(code) {}

    // Each match has match data of its own: threads never share it, and the
    // frames a deep interpreter match grows there are freed right after.
    // One pair of offsets is enough to tell a match.
    int match(std::string_view text, std::uint32_t options) const {
        const std::unique_ptr<pcre2_match_data, MatchDataFree> data(pcre2_match_data_create(1, nullptr));
        if (!data) throw std::bad_alloc();
        return pcre2_match(code_.get(), reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0, options,
                           data.get(), nullptr);
    }

    std::unique_ptr<pcre2_code, CodeFree> code_;
};

std::string escape_literal(std::string_view literal) {
    constexpr std::string_view kSpecial = "#$()*+.?[\\]^{|}";
    std::string escaped;
    escaped.reserve(literal.size() * 2);
    for (char c : literal) {
        if (kSpecial.find(c) != std::string_view::npos) escaped += '\\';
        escaped += c;
    }
    return escaped;
}

// A literal text found as a contiguous substring. The escaped pattern matches
// exactly where the text occurs, so the regex engine only compiles it once,
// to refuse what it would refuse (a pattern beyond its size limit).
class LiteralPattern {
public:
    static Result<LiteralPattern> compile(std::string_view literal) {
        Result<CompiledRegex> check = CompiledRegex::compile(escape_literal(literal));
        if (!check) return Result<LiteralPattern>::failure(check.error());
        return LiteralPattern(literal);
    }

    // A short literal goes to string_view::find: led by memchr, it is the
    // fastest on ordinary texts, and each place it tries costs one compare of
    // a few vector widths at most. A longer one would cost up to its whole
    // length at every place, so it goes to memmem, whose two-way search is
    // linear whatever the texts.
    bool found_in(std::string_view text) const {
        if (literal_.size() <= kShortLiteral) return text.find(literal_) != std::string_view::npos;
        return text.size() >= literal_.size() &&
               memmem(text.data(), text.size(), literal_.data(), literal_.size()) != nullptr;
    }

private:
    static constexpr std::size_t kShortLiteral = 64;

    explicit LiteralPattern(std::string_view literal) : literal_(literal) {}

    std::string_view literal_;
};

// search(pattern) once the literal compiled, else its failure.
template <class Search, class Found = std::invoke_result_t<Search&, const LiteralPattern&>>
Result<Found> search_literal(std::string_view literal, Search search) {
    Result<LiteralPattern> pattern = LiteralPattern::compile(literal);
    if (!pattern) return Result<Found>::failure(pattern.error());
    return search(*pattern);
}

// The same with two literals, compiled in order; the first refusal ends it.
template <class Search, class Found = std::invoke_result_t<Search&, const LiteralPattern&, const LiteralPattern&>>
Result<Found> search_literals(std::string_view first, std::string_view second, Search search) {
    Result<LiteralPattern> first_pattern = LiteralPattern::compile(first);
    if (!first_pattern) return Result<Found>::failure(first_pattern.error());
    return search_literal(second, [&](const LiteralPattern& second_pattern) {
        return search(*first_pattern, second_pattern);
    });
}

// ---- Trimming ----

// The UTF-8 forms of the characters with the Unicode White_Space property.
constexpr std::string_view kWhiteSpace[] = {
    "\t", "\n", "\v", "\f", "\r", " ",
    "\xC2\x85",                                                          // U+0085
    "\xC2\xA0",                                                          // U+00A0
    "\xE1\x9A\x80",                                                      // U+1680
    "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82", "\xE2\x80\x83",      // U+2000..
    "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87",
    "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A",                      // ..U+200A
    "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF",                      // U+2028, U+2029, U+202F
    "\xE2\x81\x9F",                                                      // U+205F
    "\xE3\x80\x80",                                                      // U+3000
};

// Most texts start and end with a byte no white space has at that place.
bool may_be_white_space(char end_byte) {
    const auto byte = static_cast<unsigned char>(end_byte);
    return byte >= 0x80 || byte == ' ' || (byte >= '\t' && byte <= '\r');
}

template <class Has>
std::size_t white_space_length(Has has) {
    for (std::string_view space : kWhiteSpace) {
        if (has(space)) return space.size();
    }
    return 0;
}

std::string_view trim_white_space(std::string_view text) {
    while (!text.empty() && may_be_white_space(text.front())) {
        const std::size_t length = white_space_length([&](std::string_view s) { return text.starts_with(s); });
        if (length == 0) break;
        text.remove_prefix(length);
    }
    while (!text.empty() && may_be_white_space(text.back())) {
        const std::size_t length = white_space_length([&](std::string_view s) { return text.ends_with(s); });
        if (length == 0) break;
        text.remove_suffix(length);
    }
    return text;
}

// ---- Searches over handles ----

template <class T, class Keep>
std::vector<Shared<T>> all_where(const std::vector<Shared<T>>& items, Keep keep) {
    return parallel::filter_map<Shared<T>>(items, [&](const Shared<T>& item) -> std::optional<Shared<T>> {
        if (!keep(*item)) return std::nullopt;
        return item;
    });
}

// Cell tests take (Coordinate, const CellValue&), read under the cell's lock.

template <class Test>
CellList cells_where(Searched cells, Test test) {
    return parallel::filter_map<Shared<Cell>>(cells, [&](Cell* cell) -> std::optional<Shared<Cell>> {
        if (!cell->probe(test)) return std::nullopt;
        return Shared<Cell>::share(cell);
    });
}

template <class Test>
Shared<Cell> first_cell_where(Searched cells, Test test) {
    const std::optional<std::size_t> found =
        parallel::find_first(cells, [&](const Cell* cell) { return cell->probe(test); });
    return found ? Shared<Cell>::share(cells[*found]) : Shared<Cell>();
}

bool contains(const CellValue& value, const LiteralPattern& pattern) {
    return value.with_text_form([&](std::string_view text) { return pattern.found_in(text); });
}

auto at_coordinate(Coordinate target) {
    return [target](Coordinate at, const CellValue&) { return at == target; };
}

auto containing(const LiteralPattern& pattern) {
    return [&pattern](Coordinate, const CellValue& value) { return contains(value, pattern); };
}

auto trimmed_equal_to(std::string_view value) {
    return [wanted = trim_white_space(value)](Coordinate, const CellValue& cell_value) {
        return cell_value.with_text_form([&](std::string_view text) { return trim_white_space(text) == wanted; });
    };
}

auto in_rows(Row first, Row last) {
    return [first, last](Coordinate at, const CellValue&) { return first <= at.row && at.row <= last; };
}

auto in_columns(Col first, Col last) {
    return [first, last](Coordinate at, const CellValue&) { return first <= at.column && at.column <= last; };
}

// The cells whose coordinate passes keep(Coordinate) and whose text contains
// the literal; only those that pass build their text.
template <class Keep>
Result<CellList> cells_containing_where(std::string_view literal, Searched cells, Keep keep) {
    return search_literal(literal, [&](const LiteralPattern& pattern) {
        return cells_where(cells, [&](Coordinate at, const CellValue& value) {
            return keep(at) && contains(value, pattern);
        });
    });
}

// The text forms of the cells whose coordinate passes keep(Coordinate).
template <class Keep>
std::vector<std::string> values_where(Searched cells, Keep keep) {
    return parallel::filter_map<std::string>(cells, [&](const Cell* cell) {
        return cell->probe([&](Coordinate at, const CellValue& value) -> std::optional<std::string> {
            if (!keep(at)) return std::nullopt;
            return value.text_form();
        });
    });
}

// Walks the cells in order, looking for an opening marker (a text containing
// `before`) while outside and for a closing one (containing `after`) while
// inside; calls on_marker(cell, row) for each marker, and stops when it
// returns false.
template <class OnMarker>
void scan_markers(const LiteralPattern& before, const LiteralPattern& after, Searched cells,
                  OnMarker on_marker) {
    bool inside = false;
    const std::atomic<bool>* stop = parallel::stop_request();
    for (Cell* cell : cells) {
        if (parallel::stopped(stop)) return;  // the caller throws the markers away
        const std::optional<Row> marker_row =
            cell->probe([&](Coordinate at, const CellValue& value) -> std::optional<Row> {
                if (!contains(value, inside ? after : before)) return std::nullopt;
                return at.row;
            });
        if (!marker_row) continue;
        inside = !inside;
        if (!on_marker(cell, *marker_row)) return;
    }
}

}  // namespace

// ---- Cell searches ----

Shared<Cell> find_cell_by_coords(Row row, Col col, Searched cells) {
    return first_cell_where(cells, at_coordinate({row, col}));
}

std::optional<std::string> find_value_by_coords(Row row, Col col, Searched cells) {
    const Shared<Cell> cell = find_cell_by_coords(row, col, cells);
    if (!cell) return std::nullopt;
    return cell->text_form();
}

Result<Shared<Cell>> find_cell_by_letter(std::string_view letter, Searched cells) {
    Result<Coordinate> at = letter_to_coordinate(letter);
    if (!at) return Result<Shared<Cell>>::failure(at.error());
    return first_cell_where(cells, at_coordinate(*at));
}

Shared<Cell> find_cell_by_str(std::string_view value, Searched cells) {
    return first_cell_where(cells, trimmed_equal_to(value));
}

Result<Shared<Cell>> find_cell_by_regex(std::string_view regex, Searched cells) {
    return search_literal(regex, [&](const LiteralPattern& pattern) {
        return first_cell_where(cells, containing(pattern));
    });
}

CellList find_cells_by_str(std::string_view value, Searched cells) {
    return cells_where(cells, trimmed_equal_to(value));
}

Result<CellList> find_cells_by_regex(std::string_view regex, Searched cells) {
    return search_literal(regex,
                          [&](const LiteralPattern& pattern) { return cells_where(cells, containing(pattern)); });
}

Result<CellList> find_cells_for_rows_by_regex(std::string_view regex, Col col_stop, Searched cells) {
    return cells_containing_where(regex, cells, [&](Coordinate at) { return at.column <= col_stop; });
}

Result<CellList> find_cells_for_cols_by_regex(std::string_view regex, Row row_stop, Searched cells) {
    return cells_containing_where(regex, cells, [&](Coordinate at) { return at.row <= row_stop; });
}

CellList find_cells_range_rows(Row start_row, Row end_row, Searched cells) {
    return cells_where(cells, in_rows(start_row, end_row));
}

CellList find_cells_range_cols(Col start_col, Col end_col, Searched cells) {
    return cells_where(cells, in_columns(start_col, end_col));
}

std::vector<std::string> find_values_by_col_rows(Col col, const std::vector<Row>& rows, Searched cells) {
    const Listed<Row> listed(rows);
    return values_where(cells, [&](Coordinate at) { return at.column == col && listed.contains(at.row); });
}

std::vector<std::string> find_values_by_row_cols(Row row, const std::vector<Col>& cols, Searched cells) {
    const Listed<Col> listed(cols);
    return values_where(cells, [&](Coordinate at) { return at.row == row && listed.contains(at.column); });
}

Result<CellList> find_cells_multi_regex(std::string_view before_regex, std::string_view after_regex,
                                        Searched cells) {
    return search_literals(before_regex, after_regex, [&](const LiteralPattern& before, const LiteralPattern& after) {
        CellList markers;
        scan_markers(before, after, cells, [&](Cell* cell, Row) {
            markers.push_back(Shared<Cell>::share(cell));
            return true;
        });
        return markers;
    });
}

Result<CellList> find_cells_between_regex(std::string_view before_regex, std::string_view after_regex,
                                          Searched cells) {
    return search_literals(before_regex, after_regex, [&](const LiteralPattern& before, const LiteralPattern& after) {
        // Only the first opening and closing markers decide.
        std::vector<Row> rows;
        scan_markers(before, after, cells, [&](Cell*, Row row) {
            rows.push_back(row);
            return rows.size() < 2;
        });
        if (rows.empty()) return CellList();
        const Row last = rows.size() == 2 ? rows[1] : std::numeric_limits<Row>::max();
        return cells_where(cells, in_rows(rows[0], last));
    });
}

// ---- Finder ----

Finder::Finder(std::vector<Shared<Sheet>> sheets) : sheets_(std::move(sheets)) {}

std::vector<Shared<Sheet>> Finder::sheets() const {
    ReadLock lock(this->lock());
    return sheets_;
}

std::size_t Finder::sheet_count() const {
    ReadLock lock(this->lock());
    return sheets_.size();
}

Shared<Sheet> Finder::get_sheet_index(std::int32_t idx) const {
    ReadLock lock(this->lock());
    if (idx < 0 || static_cast<std::size_t>(idx) >= sheets_.size()) return {};
    return sheets_[static_cast<std::size_t>(idx)];
}

template <class Keep>
std::vector<Shared<Sheet>> Finder::sheets_where_name(Keep keep) const {
    ReadLock lock(this->lock());
    return all_where(sheets_, [&](const Sheet& sheet) { return keep(sheet.name()); });
}

std::vector<Shared<Sheet>> Finder::get_sheets_without_names(const std::vector<std::string>& names) const {
    const Listed<std::string_view> listed(names);
    return sheets_where_name([&](const std::string& name) { return !listed.contains(name); });
}

std::vector<Shared<Sheet>> Finder::get_sheets_with_names(const std::vector<std::string>& names) const {
    const Listed<std::string_view> listed(names);
    return sheets_where_name([&](const std::string& name) { return listed.contains(name); });
}

Shared<Sheet> Finder::find_sheet_by_name(std::string_view name) const {
    ReadLock lock(this->lock());
    const std::optional<std::size_t> found =
        parallel::find_first(sheets_, [&](const Shared<Sheet>& sheet) { return sheet->name() == name; });
    return found ? sheets_[*found] : Shared<Sheet>();
}

Result<Shared<Sheet>> Finder::find_sheet_by_regex(std::string_view pattern) const {
    Result<CompiledRegex> regex = CompiledRegex::compile(pattern);
    if (!regex) return Result<Shared<Sheet>>::failure(regex.error());
    regex->try_jit();
    // A name the engine gives up on decides like a match: whether it matches
    // is unknown, so neither it nor a later sheet may be given as the answer.
    ReadLock lock(this->lock());
    const auto decided = parallel::find_first_outcome(sheets_, [&](const Shared<Sheet>& sheet) -> std::optional<int> {
        const int outcome = regex->match_anywhere(sheet->name());
        if (outcome == PCRE2_ERROR_NOMATCH) return std::nullopt;
        return outcome;
    });
    if (!decided) return Shared<Sheet>();
    if (decided->second < 0) return Result<Shared<Sheet>>::failure(match_error(decided->second));
    return sheets_[decided->first];
}

}  // namespace tabrix
