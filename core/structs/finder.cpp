#include "core/structs/finder.hpp"

#include <atomic>
#include <limits>
#include <ranges>
#include <type_traits>
#include <utility>
#include <variant>

#include "core/structs/listed.hpp"
#include "core/structs/patterns.hpp"
#include "core/threads/parallel.hpp"
#include "core/utils.hpp"

namespace tabrix {
namespace {

// ---- What a search examines ----

template <class T, class Keep>
std::vector<Shared<T>> all_where(const std::vector<Shared<T>>& items, Keep keep) {
    return parallel::filter_map<Shared<T>>(items, [&](const Shared<T>& item) -> std::optional<Shared<T>> {
        if (!keep(*item)) return std::nullopt;
        return item;
    });
}

// The searched cells come in two kinds with the same members: size(),
// addresses(), the cells by index, share(i), the new handle of cell i, and
// read(i, test), which returns
// test(Coordinate, const Value&) for what cell i holds, a Value being read
// like a CellValue (with_text_form, text_form). A search walks them by index.

// A caller's list: each read takes the cell's lock and forms its text then.
class ListedCells {
public:
    explicit ListedCells(Searched cells) : cells_(cells) {}

    std::size_t size() const { return cells_.size(); }
    Searched addresses() const { return cells_; }
    Shared<Cell> share(std::size_t i) const { return Shared<Cell>::share(cells_[i]); }
    template <class Test>
    auto read(std::size_t i, const Test& test) const {
        return cells_[i]->probe(test);
    }

private:
    Searched cells_;
};

// A text of a layout, read like a cell's value.
struct LaidOutText {
    std::string_view text;

    template <class Use>
    auto with_text_form(Use use) const {
        return use(text);
    }
    std::string text_form() const { return std::string(text); }
};

// A frozen sheet's layout: read in place.
class LaidOutCells {
public:
    explicit LaidOutCells(const FrozenCells& cells) : cells_(cells) {}

    std::size_t size() const { return cells_.size(); }
    Searched addresses() const { return cells_.addresses(); }
    Shared<Cell> share(std::size_t i) const { return Shared<Cell>::share(cells_.cell(i)); }
    template <class Test>
    auto read(std::size_t i, const Test& test) const {
        return test(cells_.coordinates().at(i), LaidOutText{cells_.texts().text(i)});
    }
    const FrozenCells& layout() const { return cells_; }

private:
    const FrozenCells& cells_;
};

// Runs search(cells) over the kind of cells given.
template <class Search>
auto over(SearchedCells cells, Search search) {
    return std::visit(
        [&](auto kind) {
            if constexpr (std::is_same_v<decltype(kind), Searched>) {
                return search(ListedCells(kind));
            } else {
                return search(LaidOutCells(*kind));
            }
        },
        cells);
}

// ---- Cell tests ----

// Each test is called as test(Coordinate, const Value&) on one cell; a
// layout has faster walks of its own for each (below).

// The cells whose coordinate passes keep(Coordinate).
template <class Keep>
struct Placed {
    Keep keep;

    template <class Value>
    bool operator()(Coordinate at, const Value&) const {
        return keep(at);
    }
};

// The cells whose coordinate passes keep(Coordinate) and whose text contains
// the literal; only those that pass keep form their text.
template <class Keep>
struct Containing {
    const LiteralPattern& pattern;
    Keep keep;

    template <class Value>
    bool operator()(Coordinate at, const Value& value) const {
        return keep(at) && value.with_text_form([&](std::string_view text) { return pattern.found_in(text); });
    }
};

// The cells whose text, trimmed, is `wanted` (trimmed already).
struct TrimmedEqual {
    std::string_view wanted;

    bool operator()(Coordinate, const CellValue& value) const {
        return value.with_text_form([&](std::string_view text) { return trim_white_space(text) == wanted; });
    }
};

constexpr auto anywhere = [](Coordinate) { return true; };

auto at_coordinate(Coordinate target) {
    return Placed{[target](Coordinate at) { return at == target; }};
}

auto in_rows(Row first, Row last) {
    return Placed{[first, last](Coordinate at) { return first <= at.row && at.row <= last; }};
}

auto in_columns(Col first, Col last) {
    return Placed{[first, last](Coordinate at) { return first <= at.column && at.column <= last; }};
}

template <class Keep>
Containing<Keep> containing(const LiteralPattern& pattern, Keep keep) {
    return {pattern, keep};
}

// ---- Walks ----

// scan(cells, test, begin, end, go_on, found) calls found(i) for each cell i
// of [begin, end), in order, that passes the test, for as long as go_on(i)
// (see parallel.hpp) and found(i) return true.

// Over a list, cell by cell.
template <class Test, class GoOn, class Found>
void scan(const ListedCells& cells, const Test& test, std::size_t begin, std::size_t end, GoOn go_on, Found found) {
    for (std::size_t i = begin; i < end && go_on(i); ++i) {
        if (cells.read(i, test) && !found(i)) return;
    }
}

template <class Keep, class GoOn, class Found>
void scan(const LaidOutCells& cells, const Placed<Keep>& test, std::size_t begin, std::size_t end, GoOn go_on,
          Found found) {
    const FrozenCells::Coordinates coordinates = cells.layout().coordinates();
    for (std::size_t i = begin; i < end && go_on(i); ++i) {
        if (test.keep(coordinates.at(i)) && !found(i)) return;
    }
}

// Most texts are told apart from the value by their trimmed key alone.
template <class GoOn, class Found>
void scan(const LaidOutCells& cells, const TrimmedEqual& test, std::size_t begin, std::size_t end, GoOn go_on,
          Found found) {
    const FrozenCells::Texts texts = cells.layout().texts();
    const std::uint32_t key = FrozenCells::trimmed_key(test.wanted);
    for (std::size_t i = begin; i < end && go_on(i); ++i) {
        if (texts.may_trim_to(i, key) && texts.trimmed(i) == test.wanted && !found(i)) return;
    }
}

// How many bytes of a layout's texts one search covers between two asks of
// go_on (a longer text is searched whole).
constexpr std::size_t kScanWindow = 64 * 1024;

// Over a layout the literal is searched for across the texts of a window of
// cells at once. A place found is taken back to the cell whose text holds
// it; a match that runs past the end of that text is none, and the search
// goes on from the next byte.
template <class Keep, class GoOn, class Found>
void scan(const LaidOutCells& cells, const Containing<Keep>& test, std::size_t begin, std::size_t end, GoOn go_on,
          Found found) {
    const FrozenCells::Texts texts = cells.layout().texts();
    const FrozenCells::Coordinates coordinates = cells.layout().coordinates();
    const LiteralPattern& pattern = test.pattern;
    if (pattern.size() == 0) {  // in every text, the empty ones too
        for (std::size_t i = begin; i < end && go_on(i); ++i) {
            if (test.keep(coordinates.at(i)) && !found(i)) return;
        }
        return;
    }
    for (std::size_t cell = begin; cell < end && go_on(cell);) {
        const std::size_t window_end = texts.run_end(cell, end, kScanWindow);
        const std::size_t base = texts.start(cell);
        const std::string_view window = texts.span(cell, window_end);
        for (std::size_t from = 0;;) {
            const std::size_t place = pattern.find_in(window, from);
            if (place == std::string_view::npos) break;
            while (texts.start(cell + 1) - base <= place) ++cell;
            if (!go_on(cell)) return;
            const std::size_t text_end = texts.start(cell + 1) - base;
            if (place + pattern.size() > text_end) {
                from = place + 1;
                continue;
            }
            if (test.keep(coordinates.at(cell)) && !found(cell)) return;
            from = text_end;
        }
        cell = window_end;
    }
}

// Appends the handles of the cells found to `part`. Cells found far apart
// lie far apart in memory, so each one's address and then its count of
// handles are fetched some finds ahead: the cache misses overlap.
inline void share_found(Searched cells, const std::vector<std::size_t>& found, CellList& part) {
    constexpr std::size_t kAhead = 8;
    part.reserve(part.size() + found.size());
    for (std::size_t k = 0; k < found.size(); ++k) {
        if (k + 2 * kAhead < found.size()) __builtin_prefetch(&cells[found[k + 2 * kAhead]]);
        if (k + kAhead < found.size()) __builtin_prefetch(cells[found[k + kAhead]], 1);
        part.push_back(Shared<Cell>::share(cells[found[k]]));
    }
}

// The cells that pass the test, in order, the pieces on the worker pool.
template <class Cells, class Test>
CellList cells_where(const Cells& cells, const Test& test) {
    return parallel::collect<Shared<Cell>>(
        cells.size(), [&](std::size_t begin, std::size_t end, const auto& go_on, CellList& part) {
            std::vector<std::size_t> found;
            scan(cells, test, begin, end, go_on, [&](std::size_t i) {
                found.push_back(i);
                return true;
            });
            share_found(cells.addresses(), found, part);
        });
}

// The first cell that passes the test.
template <class Cells, class Test>
std::optional<std::size_t> first_where(const Cells& cells, const Test& test) {
    using Found = std::optional<std::pair<std::size_t, bool>>;
    const Found found = parallel::first_found(cells.size(), [&](std::size_t begin, std::size_t end, const auto& go_on) {
        Found first;
        scan(cells, test, begin, end, go_on, [&](std::size_t i) {
            first.emplace(i, true);
            return false;
        });
        return first;
    });
    if (!found) return std::nullopt;
    return found->first;
}

template <class Cells, class Test>
Shared<Cell> first_cell_where(const Cells& cells, const Test& test) {
    const std::optional<std::size_t> found = first_where(cells, test);
    return found ? cells.share(*found) : Shared<Cell>();
}

// The text forms of the cells whose coordinate passes keep(Coordinate).
template <class Cells, class Keep>
std::vector<std::string> values_where(const Cells& cells, Keep keep) {
    return parallel::filter_map<std::string>(std::views::iota(std::size_t{0}, cells.size()), [&](std::size_t i) {
        return cells.read(i, [&](Coordinate at, const auto& value) -> std::optional<std::string> {
            if (!keep(at)) return std::nullopt;
            return value.text_form();
        });
    });
}

// Walks the cells in order on the calling thread, looking for an opening
// marker (a text containing `before`) while outside and for a closing one
// (containing `after`) while inside; calls on_marker(i) for each marker, and
// stops when it returns false.
template <class Cells, class OnMarker>
void scan_markers(const Cells& cells, const LiteralPattern& before, const LiteralPattern& after, OnMarker on_marker) {
    const std::atomic<bool>* stop = parallel::stop_request();
    const auto go_on = [stop](std::size_t) { return !parallel::stopped(stop); };
    bool inside = false;
    for (std::size_t from = 0; from < cells.size();) {
        std::optional<std::size_t> marker;
        scan(cells, containing(inside ? after : before, anywhere), from, cells.size(), go_on, [&](std::size_t i) {
            marker = i;
            return false;
        });
        // None left, or stopped: then the caller throws the markers away.
        if (!marker) return;
        inside = !inside;
        if (!on_marker(*marker)) return;
        from = *marker + 1;
    }
}

// The cells whose coordinate passes keep(Coordinate) and whose text contains
// the literal; fails when the literal is refused.
template <class Keep>
Result<CellList> cells_containing(std::string_view literal, SearchedCells searched, Keep keep) {
    return search_literal(literal, [&](const LiteralPattern& pattern) {
        return over(searched, [&](const auto& cells) { return cells_where(cells, containing(pattern, keep)); });
    });
}

}  // namespace

// ---- Cell searches ----

Shared<Cell> find_cell_by_coords(Row row, Col col, SearchedCells searched) {
    return over(searched, [&](const auto& cells) { return first_cell_where(cells, at_coordinate({row, col})); });
}

std::optional<std::string> find_value_by_coords(Row row, Col col, SearchedCells searched) {
    return over(searched, [&](const auto& cells) -> std::optional<std::string> {
        const std::optional<std::size_t> found = first_where(cells, at_coordinate({row, col}));
        if (!found) return std::nullopt;
        return cells.read(*found, [](Coordinate, const auto& value) { return value.text_form(); });
    });
}

Result<Shared<Cell>> find_cell_by_letter(std::string_view letter, SearchedCells searched) {
    Result<Coordinate> at = letter_to_coordinate(letter);
    if (!at) return Result<Shared<Cell>>::failure(at.error());
    return find_cell_by_coords(at->row, at->column, searched);
}

Shared<Cell> find_cell_by_str(std::string_view value, SearchedCells searched) {
    const TrimmedEqual test{trim_white_space(value)};
    return over(searched, [&](const auto& cells) { return first_cell_where(cells, test); });
}

Result<Shared<Cell>> find_cell_by_regex(std::string_view regex, SearchedCells searched) {
    return search_literal(regex, [&](const LiteralPattern& pattern) {
        return over(searched,
                    [&](const auto& cells) { return first_cell_where(cells, containing(pattern, anywhere)); });
    });
}

CellList find_cells_by_str(std::string_view value, SearchedCells searched) {
    const TrimmedEqual test{trim_white_space(value)};
    return over(searched, [&](const auto& cells) { return cells_where(cells, test); });
}

Result<CellList> find_cells_by_regex(std::string_view regex, SearchedCells cells) {
    return cells_containing(regex, cells, anywhere);
}

Result<CellList> find_cells_for_rows_by_regex(std::string_view regex, Col col_stop, SearchedCells cells) {
    return cells_containing(regex, cells, [col_stop](Coordinate at) { return at.column <= col_stop; });
}

Result<CellList> find_cells_for_cols_by_regex(std::string_view regex, Row row_stop, SearchedCells cells) {
    return cells_containing(regex, cells, [row_stop](Coordinate at) { return at.row <= row_stop; });
}

CellList find_cells_range_rows(Row start_row, Row end_row, SearchedCells searched) {
    return over(searched, [&](const auto& cells) { return cells_where(cells, in_rows(start_row, end_row)); });
}

CellList find_cells_range_cols(Col start_col, Col end_col, SearchedCells searched) {
    return over(searched, [&](const auto& cells) { return cells_where(cells, in_columns(start_col, end_col)); });
}

std::vector<std::string> find_values_by_col_rows(Col col, const std::vector<Row>& rows, SearchedCells searched) {
    const Listed<Row> listed(rows);
    return over(searched, [&](const auto& cells) {
        return values_where(cells, [&](Coordinate at) { return at.column == col && listed.contains(at.row); });
    });
}

std::vector<std::string> find_values_by_row_cols(Row row, const std::vector<Col>& cols, SearchedCells searched) {
    const Listed<Col> listed(cols);
    return over(searched, [&](const auto& cells) {
        return values_where(cells, [&](Coordinate at) { return at.row == row && listed.contains(at.column); });
    });
}

Result<CellList> find_cells_multi_regex(std::string_view before_regex, std::string_view after_regex,
                                        SearchedCells searched) {
    return search_literals(before_regex, after_regex, [&](const LiteralPattern& before, const LiteralPattern& after) {
        return over(searched, [&](const auto& cells) {
            CellList markers;
            scan_markers(cells, before, after, [&](std::size_t i) {
                markers.push_back(cells.share(i));
                return true;
            });
            return markers;
        });
    });
}

Result<CellList> find_cells_between_regex(std::string_view before_regex, std::string_view after_regex,
                                          SearchedCells searched) {
    return search_literals(before_regex, after_regex, [&](const LiteralPattern& before, const LiteralPattern& after) {
        return over(searched, [&](const auto& cells) {
            // Only the first opening and closing markers decide.
            std::vector<Row> rows;
            scan_markers(cells, before, after, [&](std::size_t i) {
                rows.push_back(cells.read(i, [](Coordinate at, const auto&) { return at.row; }));
                return rows.size() < 2;
            });
            if (rows.empty()) return CellList();
            const Row last = rows.size() == 2 ? rows[1] : std::numeric_limits<Row>::max();
            return cells_where(cells, in_rows(rows[0], last));
        });
    });
}

// ---- Finder ----

namespace {

std::vector<Shared<FrozenSheet>> frozen(const std::vector<Shared<Sheet>>& sheets) {
    std::vector<Shared<FrozenSheet>> all;
    all.reserve(sheets.size());
    for (const Shared<Sheet>& sheet : sheets) all.push_back(Shared<FrozenSheet>::make(sheet));
    return all;
}

}  // namespace

Finder::Finder(const std::vector<Shared<Sheet>>& sheets) : sheets_(frozen(sheets)) {}

std::vector<Shared<FrozenSheet>> Finder::sheets() const {
    ReadLock lock(this->lock());
    return sheets_;
}

std::size_t Finder::sheet_count() const {
    ReadLock lock(this->lock());
    return sheets_.size();
}

Shared<FrozenSheet> Finder::get_sheet_index(std::int32_t idx) const {
    ReadLock lock(this->lock());
    if (idx < 0 || static_cast<std::size_t>(idx) >= sheets_.size()) return {};
    return sheets_[static_cast<std::size_t>(idx)];
}

template <class Keep>
std::vector<Shared<FrozenSheet>> Finder::sheets_where_name(Keep keep) const {
    ReadLock lock(this->lock());
    return all_where(sheets_, [&](const FrozenSheet& sheet) { return keep(sheet.sheet().name()); });
}

std::vector<Shared<FrozenSheet>> Finder::get_sheets_without_names(const std::vector<std::string>& names) const {
    const Listed<std::string_view> listed(names);
    return sheets_where_name([&](const std::string& name) { return !listed.contains(name); });
}

std::vector<Shared<FrozenSheet>> Finder::get_sheets_with_names(const std::vector<std::string>& names) const {
    const Listed<std::string_view> listed(names);
    return sheets_where_name([&](const std::string& name) { return listed.contains(name); });
}

Shared<FrozenSheet> Finder::find_sheet_by_name(std::string_view name) const {
    ReadLock lock(this->lock());
    const std::optional<std::size_t> found = parallel::find_first(
        sheets_, [&](const Shared<FrozenSheet>& sheet) { return sheet->sheet().name() == name; });
    return found ? sheets_[*found] : Shared<FrozenSheet>();
}

Result<Shared<FrozenSheet>> Finder::find_sheet_by_regex(std::string_view pattern) const {
    Result<CompiledRegex> regex = CompiledRegex::compile(pattern);
    if (!regex) return Result<Shared<FrozenSheet>>::failure(regex.error());
    regex->try_jit();
    // A name the engine gives up on decides like a match: whether it matches
    // is unknown, so neither it nor a later sheet may be given as the answer.
    ReadLock lock(this->lock());
    const auto decided =
        parallel::find_first_outcome(sheets_, [&](const Shared<FrozenSheet>& sheet) -> std::optional<int> {
            const int outcome = regex->match_anywhere(sheet->sheet().name());
            if (outcome == PCRE2_ERROR_NOMATCH) return std::nullopt;
            return outcome;
        });
    if (!decided) return Shared<FrozenSheet>();
    if (decided->second < 0) return Result<Shared<FrozenSheet>>::failure(match_error(decided->second));
    return sheets_[decided->first];
}

}  // namespace tabrix
