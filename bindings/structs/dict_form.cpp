#include "bindings/structs/dict_form.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bindings/frame/errors.hpp"
#include "bindings/frame/ref.hpp"
#include "bindings/frame/text.hpp"
#include "core/structs/document_walk.hpp"
#include "core/threads/parallel.hpp"

namespace tabrix::py {
namespace {

// ---- objects every dictionary form shares ----

// The keys, one interned str each: json.loads too gives every occurrence of
// a key the same object.
enum Key : std::size_t {
    kSheets, kName, kSheetState, kMergeCells, kCells, kRowDimensions, kColumnDimensions, kComments,
    kRow, kColumn, kValue, kFormula, kDataType, kStyleId, kHiddenValue,
    kRows, kDefaultHeight, kColumns, kDefaultWidth, kRowNum, kHeight, kHidden, kColNum, kWidth,
    kAuthor, kText, kKeyCount
};
constexpr const char* kKeyTexts[kKeyCount] = {
    "sheets", "name", "sheet_state", "merge_cells", "cells", "row_dimensions", "column_dimensions", "comments",
    "row", "column", "value", "formula", "data_type", "style_id", "hidden_value",
    "rows", "default_height", "columns", "default_width", "row_num", "height", "hidden", "col_num", "width",
    "author", "text",
};

// Made on first use, with the interpreter lock held, and kept for the life
// of the process (interned str live that long anyway): the keys, then the
// texts of the usual data type codes.
PyObject* shared_texts[kKeyCount + std::size(kDataTypeTexts)] = {};

bool make_shared_texts() {
    for (std::size_t i = 0; i < std::size(shared_texts); ++i) {
        if (shared_texts[i] != nullptr) continue;
        shared_texts[i] = PyUnicode_InternFromString(i < kKeyCount ? kKeyTexts[i] : kDataTypeTexts[i - kKeyCount].data());
        if (shared_texts[i] == nullptr) return false;
    }
    return true;
}

PyObject* key(Key k) { return shared_texts[k]; }
PyObject* data_type_text(DataTypeCode code) { return shared_texts[kKeyCount + static_cast<std::size_t>(code)]; }

// Sets dict[k] to `value`, a new reference that it takes over; false, with
// the error set, when the value is missing or cannot be set.
bool put(PyObject* dict, Key k, PyObject* value) {
    if (value == nullptr) return false;
    const int failed = PyDict_SetItem(dict, key(k), value);
    Py_DECREF(value);
    return failed == 0;
}

// A JSON number as json.loads reads it: the non-finite ones were written null.
PyObject* real(double value) { return std::isfinite(value) ? PyFloat_FromDouble(value) : Py_NewRef(Py_None); }

PyObject* text(std::string_view value) { return text_from_utf8(value.data(), value.size()); }

PyObject* boolean(bool value) { return Py_NewRef(value ? Py_True : Py_False); }

// ---- cells, copied out of the model in batches ----

struct TextSpan {
    std::size_t offset;
    std::size_t size;
};

enum Field : std::uint8_t { kHasFormula = 1, kHasStyle = 2, kHasHiddenValue = 4 };

// A cell's fields; its texts are kept apart, in the batch's own storage.
struct CellCopy {
    Row row;
    Col column;
    ValueKind kind;
    DataTypeCode code;
    std::uint8_t fields;  // which of the formula, style and hidden value there are
    union {
        double number;
        std::int32_t integer;
        bool boolean;
        TextSpan text;  // of a text or a date-time
    };
};

// The cells of one piece of a batch, copied with their locks held, so that
// their objects are made with none held.
class CopiedCells {
public:
    void clear() {
        cells_.clear();
        extras_.clear();
        texts_.clear();
    }

    void copy(const Cell::View& cell) {
        const CellValue& value = cell.value();
        const std::optional<std::string_view> fields[] = {cell.formula(), cell.style_id(), cell.hidden_value()};
        CellCopy& copy = cells_.emplace_back();
        copy.row = cell.at().row;
        copy.column = cell.at().column;
        copy.kind = value.kind();
        copy.code = cell.code();
        copy.fields = (fields[0] ? kHasFormula : 0) | (fields[1] ? kHasStyle : 0) | (fields[2] ? kHasHiddenValue : 0);
        switch (copy.kind) {
            case ValueKind::empty: break;
            case ValueKind::text: copy.text = keep(value.as_text()); break;
            case ValueKind::number: copy.number = value.as_number(); break;
            case ValueKind::integer: copy.integer = value.as_integer(); break;
            case ValueKind::boolean: copy.boolean = value.as_boolean(); break;
            case ValueKind::datetime: {
                char written[kDateTimeMaxSize];
                copy.text = keep({written, write_datetime(written, value.as_datetime(), 'T')});
                break;
            }
        }
        if (copy.code == DataTypeCode::other) extras_.push_back(keep(cell.data_type()));
        for (const auto& field : fields) {
            if (field) extras_.push_back(keep(*field));
        }
    }

    // The cells in order; extra() gives their other texts in the order they
    // were copied: the data type of an `other` code, the formula, the style,
    // the hidden value.
    const std::vector<CellCopy>& cells() const { return cells_; }
    std::string_view extra(std::size_t index) const { return view(extras_[index]); }
    std::string_view view(TextSpan span) const { return std::string_view(texts_).substr(span.offset, span.size); }

private:
    TextSpan keep(std::string_view text) {
        const TextSpan span{texts_.size(), text.size()};
        texts_.append(text);
        return span;
    }

    std::vector<CellCopy> cells_;
    std::vector<TextSpan> extras_;
    std::string texts_;
};

// Makes the cell dictionaries of a sheet into its list, batch after batch.
class CellDicts {
public:
    explicit CellDicts(PyObject* list) : list_(list) {}

    bool add(const CopiedCells& copied) {
        std::size_t extra = 0;
        for (const CellCopy& copy : copied.cells()) {
            PyObject* dict = cell(copy, copied, extra);
            if (dict == nullptr) return false;
            PyList_SET_ITEM(list_, next_++, dict);
        }
        return true;
    }

private:
    PyObject* cell(const CellCopy& copy, const CopiedCells& copied, std::size_t& extra) {
        // The cells of a row come one after the other: they share its number.
        if (!row_ || copy.row != row_number_) {
            row_ = Ref::steal(PyLong_FromUnsignedLong(copy.row));
            if (!row_) return nullptr;
            row_number_ = copy.row;
        }
        Ref dict = Ref::steal(PyDict_New());
        if (!dict || !put(dict.get(), kRow, Py_NewRef(row_.get())) ||
            !put(dict.get(), kColumn, PyLong_FromLong(copy.column)) ||
            !put(dict.get(), kValue, value(copy, copied))) {
            return nullptr;
        }
        Ref data_type = Ref::steal(copy.code == DataTypeCode::other ? text(copied.extra(extra++))
                                                                    : Py_NewRef(data_type_text(copy.code)));
        if ((copy.fields & kHasFormula) && !put(dict.get(), kFormula, text(copied.extra(extra++)))) return nullptr;
        if (!put(dict.get(), kDataType, data_type.release())) return nullptr;
        if ((copy.fields & kHasStyle) && !put(dict.get(), kStyleId, text(copied.extra(extra++)))) return nullptr;
        if ((copy.fields & kHasHiddenValue) && !put(dict.get(), kHiddenValue, text(copied.extra(extra++)))) {
            return nullptr;
        }
        return dict.release();
    }

    static PyObject* value(const CellCopy& copy, const CopiedCells& copied) {
        switch (copy.kind) {
            case ValueKind::empty: return Py_NewRef(Py_None);
            case ValueKind::number: return real(copy.number);
            case ValueKind::integer: return PyLong_FromLong(copy.integer);
            case ValueKind::boolean: return boolean(copy.boolean);
            case ValueKind::text:
            case ValueKind::datetime: return text(copied.view(copy.text));
        }
        return Py_NewRef(Py_None);
    }

    PyObject* list_;
    Py_ssize_t next_ = 0;
    Ref row_;
    Row row_number_ = 0;
};

// ---- the rest of a sheet, copied whole ----

struct SheetCopy {
    struct Note {
        Coordinate at;
        std::string author;
        std::string text;
    };

    explicit SheetCopy(const Sheet::Walk& sheet)
        : name(sheet.name()),
          sheet_state(sheet.sheet_state()),
          merge_cells(sheet.merge_cells().begin(), sheet.merge_cells().end()),
          rows(sheet.rows().begin(), sheet.rows().end()),
          columns(sheet.columns().begin(), sheet.columns().end()),
          default_height(sheet.default_height()),
          default_width(sheet.default_width()),
          cell_count(sheet.cell_count()) {
        sheet.comments([&](const CommentView& comment) {
            comments.push_back({comment.at, std::string(comment.author), std::string(comment.text)});
        });
    }

    std::string name;
    std::string sheet_state;
    std::vector<MergedRange> merge_cells;
    std::vector<RowEntry> rows;
    std::vector<ColumnEntry> columns;
    double default_height;
    double default_width;
    std::size_t cell_count;
    std::vector<Note> comments;
};

// A new list of one object per item, made by make(item) -> new reference.
template <class Items, class Make>
PyObject* list_of(const Items& items, Make make) {
    Ref list = Ref::steal(PyList_New(static_cast<Py_ssize_t>(std::size(items))));
    if (!list) return nullptr;
    Py_ssize_t i = 0;
    for (const auto& item : items) {
        PyObject* made = make(item);
        if (made == nullptr) return nullptr;
        PyList_SET_ITEM(list.get(), i++, made);
    }
    return list.release();
}

PyObject* merged_range(const MergedRange& range) {
    const std::uint32_t numbers[] = {range.start_row, range.end_row, range.start_col, range.end_col};
    return list_of(numbers, [](std::uint32_t number) { return PyLong_FromUnsignedLong(number); });
}

PyObject* comment(const SheetCopy::Note& note) {
    Ref dict = Ref::steal(PyDict_New());
    if (!dict || !put(dict.get(), kRow, PyLong_FromUnsignedLong(note.at.row)) ||
        !put(dict.get(), kColumn, PyLong_FromLong(note.at.column)) || !put(dict.get(), kAuthor, text(note.author)) ||
        !put(dict.get(), kText, text(note.text))) {
        return nullptr;
    }
    return dict.release();
}

// {"rows": {"4": {"row_num": 4, "height": 20.0, "hidden": true}}, "default_height": 20.0}
// and likewise for columns.
template <class Entry, class Fields>
PyObject* dimensions(const std::vector<Entry>& entries, Key entries_key, Key number_key, Key size_key,
                     Key default_key, double default_size, Fields fields) {
    Ref dict = Ref::steal(PyDict_New());
    if (!dict) return nullptr;
    if (!entries.empty()) {
        Ref members = Ref::steal(PyDict_New());
        if (!members) return nullptr;
        for (const Entry& entry : entries) {
            const auto [number, size] = fields(entry);
            char digits[std::numeric_limits<std::uint32_t>::digits10 + 1];
            const char* end = std::to_chars(digits, digits + sizeof digits, number).ptr;
            Ref member_key = Ref::steal(PyUnicode_FromStringAndSize(digits, end - digits));
            Ref member = Ref::steal(PyDict_New());
            if (!member_key || !member || !put(member.get(), number_key, PyLong_FromUnsignedLong(number)) ||
                !put(member.get(), size_key, real(size)) || !put(member.get(), kHidden, boolean(entry.hidden)) ||
                PyDict_SetItem(members.get(), member_key.get(), member.get()) < 0) {
                return nullptr;
            }
        }
        if (!put(dict.get(), entries_key, members.release())) return nullptr;
    }
    if (!put(dict.get(), default_key, real(default_size))) return nullptr;
    return dict.release();
}

// The sheet's dictionary, around the list of its cells (a new reference it
// takes over).
PyObject* sheet_dict(const SheetCopy& sheet, PyObject* cells) {
    Ref owned_cells = Ref::steal(cells);
    Ref dict = Ref::steal(PyDict_New());
    if (!dict || !put(dict.get(), kName, text(sheet.name)) || !put(dict.get(), kSheetState, text(sheet.sheet_state)) ||
        !put(dict.get(), kMergeCells, list_of(sheet.merge_cells, merged_range)) ||
        !put(dict.get(), kCells, owned_cells.release()) ||
        !put(dict.get(), kRowDimensions,
             dimensions(sheet.rows, kRows, kRowNum, kHeight, kDefaultHeight, sheet.default_height,
                        [](const RowEntry& entry) { return std::pair{entry.row_num, entry.height}; })) ||
        !put(dict.get(), kColumnDimensions,
             dimensions(sheet.columns, kColumns, kColNum, kWidth, kDefaultWidth, sheet.default_width,
                        [](const ColumnEntry& entry) { return std::pair{entry.col_num, entry.width}; })) ||
        !put(dict.get(), kComments, list_of(sheet.comments, comment))) {
        return nullptr;
    }
    return dict.release();
}

// ---- the walk ----

// Cells copied in one go, on the worker pool when there are enough of them;
// their objects are made next, on this thread.
constexpr std::size_t kBatch = 4 * parallel::kGrain;

PyObject* sheet_form(const Sheet::Walk& sheet, std::vector<CopiedCells>& pieces) {
    const SheetCopy copy(sheet);
    Ref cells = Ref::steal(PyList_New(static_cast<Py_ssize_t>(copy.cell_count)));
    if (!cells) return nullptr;
    CellDicts dicts(cells.get());
    for (std::size_t first = 0; first < copy.cell_count; first += kBatch) {
        const std::size_t size = std::min(kBatch, copy.cell_count - first);
        parallel::for_each_piece(size, [&](std::size_t piece, std::size_t begin, std::size_t end) {
            CopiedCells& copied = pieces[piece];
            copied.clear();
            sheet.cells(first + begin, first + end, [&](const Cell::View& cell) { copied.copy(cell); });
        });
        for (std::size_t piece = 0; piece < parallel::piece_count(size); ++piece) {
            if (!dicts.add(pieces[piece])) return nullptr;
        }
    }
    return sheet_dict(copy, cells.release());
}

// Keeps the cyclic collector from running while it lives, so that making
// objects runs no Python code (a finalizer could change the model, or wait
// for a lock the walk holds).
class CollectorPaused {
public:
    CollectorPaused() : was_enabled_(PyGC_Disable() == 1) {}
    ~CollectorPaused() {
        if (was_enabled_) PyGC_Enable();
    }
    CollectorPaused(const CollectorPaused&) = delete;
    CollectorPaused& operator=(const CollectorPaused&) = delete;

private:
    bool was_enabled_;
};

}  // namespace

// The interpreter lock is held throughout, and every change of the model is
// made with it held: the form is one moment of the book, made with the
// walk's read locks held while no Python code runs.
PyObject* dict_form(const Book& book, RwLock* before) {
    if (!make_shared_texts()) return nullptr;
    const CollectorPaused paused;
    const Book::Walk walk(book, before);
    Ref sheets = Ref::steal(PyList_New(static_cast<Py_ssize_t>(walk.sheet_count())));
    if (!sheets) return nullptr;
    std::vector<CopiedCells> pieces(parallel::piece_count(kBatch));
    for (std::size_t i = 0; i < walk.sheet_count(); ++i) {
        PyObject* sheet = sheet_form(walk.sheet(i), pieces);
        if (sheet == nullptr) return nullptr;
        PyList_SET_ITEM(sheets.get(), static_cast<Py_ssize_t>(i), sheet);
    }
    Ref document = Ref::steal(PyDict_New());
    if (!document || !put(document.get(), kSheets, sheets.release())) return nullptr;
    return document.release();
}

}  // namespace tabrix::py
