// Runs model operations with their first, second, third... allocation made
// to fail, each until the operation succeeds, and checks after every failure
// that the sheets are exactly as they were. Takes the name of a scenario;
// prints "ok", or what a failed operation changed.
//
// Linked with -Wl,--wrap=malloc, so that blocks the core takes from malloc
// fail as well as those it takes from operator new; the library's operator
// delete frees both.
#include <cstdlib>
#include <functional>
#include <iostream>
#include <new>
#include <sstream>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/structs/sheet.hpp"

extern "C" void* __real_malloc(std::size_t size);

namespace {

long allocations_left = -1;  // below zero: none fails

bool allocation_fails() { return allocations_left >= 0 && allocations_left-- == 0; }

}  // namespace

extern "C" void* __wrap_malloc(std::size_t size) { return allocation_fails() ? nullptr : __real_malloc(size); }

void* operator new(std::size_t size) {
    void* block = allocation_fails() ? nullptr : __real_malloc(size == 0 ? 1 : size);
    if (block == nullptr) throw std::bad_alloc();
    return block;
}

void* operator new(std::size_t size, std::align_val_t align) {
    if (allocation_fails()) throw std::bad_alloc();
    const auto alignment = static_cast<std::size_t>(align);
    void* block = std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
    if (block == nullptr) throw std::bad_alloc();
    return block;
}

namespace {

using tabrix::Cell;
using tabrix::Coordinate;
using tabrix::Shared;
using tabrix::Sheet;

// Everything a caller can see of a sheet, records told apart by address.
std::string seen(const Sheet& sheet) {
    std::ostringstream out;
    out << sheet.cell_count() << ' ' << sheet.max_row() << ' ' << sheet.max_column() << '\n';
    for (const auto& cell : sheet.cells()) {
        const Coordinate at = cell->coordinate();
        out << at.row << ',' << at.column << ' ' << cell.get() << ' ' << cell->text_form() << ' '
            << cell->data_type() << ' ' << cell->formula().value_or("-") << ' '
            << (sheet.find_cell(at).get() == cell.get()) << '\n';
    }
    for (const auto& range : sheet.merge_cells()) out << "merge " << range.start_row << ' ' << range.end_col << '\n';
    for (const auto& comment : sheet.comments()) out << "comment " << comment->text() << '\n';
    for (tabrix::Row row = 0; row < 40; ++row) {
        out << sheet.get_height_by_row(row) << sheet.get_hidden_by_row(row) << ' ';
        out << sheet.get_width_by_column(row) << sheet.get_hidden_by_column(row) << '\n';
    }
    return out.str();
}

std::string seen(const std::vector<Shared<Sheet>>& sheets) {
    std::string all;
    for (const auto& sheet : sheets) all += seen(*sheet) + "--\n";
    return all;
}

bool unchanged = true;

// Runs `operation` until it succeeds, failing each allocation in turn.
void each_failure(const std::vector<Shared<Sheet>>& sheets, std::string_view what,
                  const std::function<void()>& operation) {
    const std::string before = seen(sheets);
    for (long fail_at = 0;; ++fail_at) {
        allocations_left = fail_at;
        try {
            operation();
            allocations_left = -1;
            return;
        } catch (const std::bad_alloc&) {
            allocations_left = -1;
        }
        if (seen(sheets) != before) {
            std::cout << what << " changed the model when allocation " << fail_at << " failed\n";
            unchanged = false;
            return;
        }
    }
}

Shared<Sheet> new_sheet() { return Shared<Sheet>::make("S", "visible"); }

// Cells as the document reader makes them, all with the text `text`.
std::vector<tabrix::PlacedCell> read_in(std::vector<tabrix::Coordinate> places, std::string_view text) {
    std::vector<tabrix::PlacedCell> cells;
    for (const tabrix::Coordinate at : places) {
        const tabrix::CellTexts texts{.formula = "=A1"};
        cells.push_back({at, Shared<tabrix::Cell>::make(at, tabrix::CellValue::text(text), "f", texts)});
    }
    return cells;
}

void cells() {
    auto sheet = new_sheet();
    const std::vector<Shared<Sheet>> all{sheet};
    // The first cell of the process also makes the first slab of the pool.
    each_failure(all, "cell in a new sheet", [&] { sheet->cell({7, 3}, std::nullopt); });
    each_failure(all, "cell with a long text", [&] { sheet->cell({7, 1}, "a text longer than sixteen bytes"); });
    for (tabrix::Col column = 4; column < 12; ++column) {
        each_failure(all, "cell in a full row", [&] { sheet->cell({7, column}, "1"); });
    }
    for (tabrix::Row row = 8; row < 40; ++row) {
        each_failure(all, "cell in a new row", [&] { sheet->cell({row, 2}, "true"); });
    }
    each_failure(all, "value of a cell", [&] { sheet->cell({7, 3}, "another text longer than sixteen"); });
    each_failure(all, "cell read in", [&] { sheet->put_cells(read_in({{7, 1}}, "read in over a cell")); });
    each_failure(all, "cell read in", [&] { sheet->put_cells(read_in({{50, 1}}, "read in on a new row")); });
    auto empty = new_sheet();
    each_failure({empty}, "rows read in", [&] { empty->put_cells(read_in({{1, 1}, {1, 2}, {2, 1}}, "in order")); });
    each_failure(all, "row deletion", [&] { sheet->delete_rows(8, 3); });
    each_failure(all, "column deletion", [&] { sheet->delete_cols(2, 2); });
}

void layout() {
    auto sheet = new_sheet();
    const std::vector<Shared<Sheet>> all{sheet};
    for (tabrix::Row n = 0; n < 40; ++n) {
        const auto column = static_cast<tabrix::Col>(n);
        each_failure(all, "row height", [&] { sheet->set_height_row(n, 1.5); });
        each_failure(all, "hidden row", [&] { sheet->set_hidden_row(n, true); });
        each_failure(all, "column width", [&] { sheet->set_width_column(column, 2.5); });
        each_failure(all, "hidden column", [&] { sheet->set_hidden_column(column, true); });
        each_failure(all, "merged range", [&] { sheet->add_merge_cells({n, n, column, column}); });
        each_failure(all, "comment", [&] { sheet->add_comment({n, column}, "a note longer than sixteen", "ann"); });
    }
}

// A family of four: b and c copy a, d copies b; the cells of a 6 x 6 grid,
// with long texts and formulas, and some cells each sheet holds alone.
std::vector<Shared<Sheet>> family() {
    auto a = new_sheet();
    for (tabrix::Row row = 1; row <= 6; ++row) {
        for (tabrix::Col column = 1; column <= 6; ++column) {
            a->cell({row, column}, "cell " + std::to_string(row) + " " + std::to_string(column) + " of the grid");
        }
    }
    a->cell({2, 2}, std::nullopt)->set_formula("=B1");
    auto b = Shared<Sheet>::make(*a);
    auto c = Shared<Sheet>::make(*a);
    b->cell({9, 9}, "b alone");
    auto d = Shared<Sheet>::make(*b);
    c->cell({3, 8}, "c alone");
    return {a, b, c, d};
}

void copies() {
    auto sheets = family();
    std::vector<Shared<Sheet>> copies;
    each_failure(sheets, "copy", [&] { copies.push_back(Shared<Sheet>::make(*sheets[3])); });
}

void deletions() {
    const auto sheets = family();
    const auto& [a, b, c, d] = std::tie(sheets[0], sheets[1], sheets[2], sheets[3]);
    each_failure(sheets, "row deletion", [&] { a->delete_rows(2, 2); });
    each_failure(sheets, "column deletion", [&] { d->delete_cols(1, 1); });
    each_failure(sheets, "row deletion", [&] { c->delete_rows(1, 1); });
    each_failure(sheets, "column deletion", [&] { b->delete_cols(3, 2); });
    each_failure(sheets, "row deletion", [&] { d->delete_rows(0, 3); });
}

}  // namespace

int main(int argc, char** argv) {
    const std::string scenario = argc > 1 ? argv[1] : "";
    if (scenario == "cells") {
        cells();
    } else if (scenario == "layout") {
        layout();
    } else if (scenario == "copies") {
        copies();
    } else if (scenario == "deletions") {
        deletions();
    } else {
        std::cout << "no scenario " << scenario << '\n';
        return 2;
    }
    if (unchanged) std::cout << "ok\n";
    return unchanged ? 0 : 1;
}
