#include "bindings/structs/readable/cell_reader.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "bindings/frame/convert.hpp"
#include "bindings/frame/dict_entries.hpp"
#include "bindings/frame/ref.hpp"
#include "bindings/structs/readable/fetch.hpp"
#include "core/memory/cell_pool.hpp"
#include "core/structs/cell_store.hpp"
#include "core/text/numbers.hpp"

namespace tabrix::py {
namespace {

// A cell field as the reader sees it. A text is seen in place: in the str
// the field holds, or in the str() made of another object.
struct Field {
    enum class Kind { none, boolean, integer, real, text } kind;
    bool boolean;
    long long integer;
    double real;
    std::string_view text;
};

enum class FieldRead { done, failed, not_plain };

// An ASCII str, whose characters are its UTF-8, seen in place.
inline bool ascii_text(PyObject* object, std::string_view& out) {
    if (Py_TYPE(object) != &PyUnicode_Type || !PyUnicode_IS_COMPACT_ASCII(object)) return false;
    out = {static_cast<const char*>(PyUnicode_DATA(object)), static_cast<std::size_t>(PyUnicode_GET_LENGTH(object))};
    return true;
}

// Reads an object of an exact built-in type, the types a document's fields
// hold, whose reading runs no code of the caller's; leaves any other alone.
inline FieldRead read_plain_field(PyObject* object, Field& out) {
    const PyTypeObject* type = Py_TYPE(object);
    if (type == &PyUnicode_Type) {
        out.kind = Field::Kind::text;
        if (ascii_text(object, out.text)) return FieldRead::done;
        return from_python(object, out.text) ? FieldRead::done : FieldRead::failed;
    }
    if (type == &PyLong_Type) {
        out.kind = Field::Kind::integer;
        if (long compact = 0; compact_int(object, compact)) {
            out.integer = compact;
            return FieldRead::done;
        }
        out.integer = PyLong_AsLongLong(object);
        return out.integer == -1 && PyErr_Occurred() ? FieldRead::failed : FieldRead::done;
    }
    if (type == &PyFloat_Type) {
        out.kind = Field::Kind::real;
        out.real = PyFloat_AS_DOUBLE(object);
        return FieldRead::done;
    }
    if (type == &PyBool_Type) {
        out.kind = Field::Kind::boolean;
        out.boolean = object == Py_True;
        return FieldRead::done;
    }
    if (object == Py_None) {
        out.kind = Field::Kind::none;
        return FieldRead::done;
    }
    return FieldRead::not_plain;
}

// Reads `object` into `out`; a str() made of it is kept in `made`, and
// `plain` is cleared unless it is of a plain type.
bool read_field(PyObject* object, Field& out, Ref& made, bool& plain) {
    const FieldRead read = read_plain_field(object, out);
    if (read != FieldRead::not_plain) return read == FieldRead::done;
    plain = false;
    if (PyLong_Check(object)) {
        out.kind = Field::Kind::integer;
        out.integer = PyLong_AsLongLong(object);
        return !(out.integer == -1 && PyErr_Occurred());
    }
    if (!PyUnicode_Check(object) && PyFloat_Check(object)) {
        out.kind = Field::Kind::real;
        out.real = PyFloat_AsDouble(object);
        return true;
    }
    out.kind = Field::Kind::text;
    if (!PyUnicode_Check(object)) {
        made = Ref::steal(PyObject_Str(object));
        if (!made) return false;
        object = made.get();
    }
    return from_python(object, out.text);
}

// A row or column number: the low bits of an integer, a float truncated and
// clamped, a decimal text, and 0 for anything else.
template <class Number>
Number position(const Field& field) {
    constexpr auto kMax = std::numeric_limits<Number>::max();
    switch (field.kind) {
        case Field::Kind::integer: return static_cast<Number>(field.integer);
        case Field::Kind::boolean: return field.boolean ? 1 : 0;
        case Field::Kind::real:
            if (std::isnan(field.real) || field.real <= 0) return 0;
            return field.real >= kMax ? kMax : static_cast<Number>(field.real);
        case Field::Kind::text: {
            std::string_view digits = field.text;
            if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
            if (digits.empty()) return 0;
            std::uint64_t value = 0;
            for (char c : digits) {
                if (c < '0' || c > '9') return 0;
                value = value * 10 + static_cast<unsigned>(c - '0');
                if (value > kMax) return 0;
            }
            return static_cast<Number>(value);
        }
        case Field::Kind::none: return 0;
    }
    return 0;
}

// Room for the text of a number field.
struct Scratch {
    char chars[kFloatTextMaxSize];
};

// The text of a number field.
std::string_view number_text(const Field& field, Scratch& scratch) {
    if (field.kind == Field::Kind::real) return {scratch.chars, write_float_text(scratch.chars, field.real)};
    return {scratch.chars, std::to_chars(std::begin(scratch.chars), std::end(scratch.chars), field.integer).ptr};
}

// The text of a value, formula or data type field; none for None.
inline std::optional<std::string_view> text_of(const Field& field, Scratch& scratch) {
    switch (field.kind) {
        case Field::Kind::none: return std::nullopt;
        case Field::Kind::boolean: return field.boolean ? "true" : "false";
        case Field::Kind::integer:
        case Field::Kind::real: return number_text(field, scratch);
        case Field::Kind::text: return field.text;
    }
    return std::nullopt;
}

// The value of a cell: its value text as the document gives it, under the
// data type; the empty value without one.
CellValue value_of(const Field& value, std::string_view data_type, Scratch& scratch) {
    const std::optional<std::string_view> text = text_of(value, scratch);
    return text ? CellValue::from_document(*text, data_type) : CellValue();
}

// The same for a field of a plain type, built from a number or a boolean
// itself, with no text to infer.
CellValue plain_value_of(const Field& value, std::string_view data_type, Scratch& scratch) {
    if (data_type != "s") {
        switch (value.kind) {
            case Field::Kind::boolean: return CellValue::boolean(value.boolean);
            case Field::Kind::integer: return CellValue::infer_integer(value.integer);
            case Field::Kind::real: return CellValue::infer_number(value.real);
            case Field::Kind::none:
            case Field::Kind::text: break;
        }
    }
    return value_of(value, data_type, scratch);
}

// The fields of a cell item, in the order they are read.
enum CellField : std::size_t { kRow, kColumn, kValue, kFormula, kDataType, kCellFields };

// The names of a cell's fields. An exact dict is read by the identity of its
// keys: a name becomes the document's own key object once one is met
// (json.loads makes one str per name), and is then found without comparing
// texts.
class CellKeys {
public:
    explicit CellKeys(const CellNames& names)
        : interned_{names.row, names.column, names.value, names.formula, names.data_type} {
        for (std::size_t i = 0; i < kCellFields; ++i) in_dicts_[i] = Ref::borrow(interned_[i]);
    }

    PyObject* in(PyObject* item, CellField field) const {
        return PyDict_CheckExact(item) ? in_dicts_[field].get() : interned_[field];
    }

    // The field at place `entry` of a dict of `count` entries that lists
    // the fields in the document's order: one of four leaves the formula out.
    static std::size_t field_in_order(std::size_t entry, std::size_t count) {
        return count < kCellFields && entry >= kFormula ? entry + 1 : entry;
    }
    // Whether `entries` are the fields in the document's order, with or
    // without the formula, under the key objects met before.
    bool in_order(std::span<const DictEntry> entries) const {
        if (entries.size() + 1 < kCellFields || entries.size() > kCellFields) return false;
        for (std::size_t entry = 0; entry < entries.size(); ++entry) {
            if (entries[entry].key != in_dicts_[field_in_order(entry, entries.size())].get()) return false;
        }
        return true;
    }

    // The field this key names, if any; `likely` is tried first, since
    // documents list the fields in their order.
    std::optional<CellField> field_of(PyObject* name, std::size_t likely) {
        if (likely < kCellFields && in_dicts_[likely].get() == name) return static_cast<CellField>(likely);
        for (std::size_t i = 0; i < kCellFields; ++i) {
            if (in_dicts_[i].get() == name) return static_cast<CellField>(i);
        }
        if (!PyUnicode_CheckExact(name)) return std::nullopt;
        for (std::size_t i = 0; i < kCellFields; ++i) {
            if (PyUnicode_Compare(name, interned_[i]) == 0) {
                in_dicts_[i] = Ref::borrow(name);
                return static_cast<CellField>(i);
            }
        }
        return std::nullopt;
    }

private:
    std::array<PyObject*, kCellFields> interned_;
    std::array<Ref, kCellFields> in_dicts_;
};

using CellFields = std::array<Field, kCellFields>;

// The fields of a dict as the document gives it, found in one pass over its
// entries, where a lookup each would cost several times more: all its keys
// are these very key objects, and every field but the formula is there. A
// lookup could only find the same values, and none of this runs code of the
// caller's. False, with nothing taken, for any other item.
bool take_fields(PyObject* item, CellKeys& keys, std::array<PyObject*, kCellFields>& found) {
    if (!PyDict_CheckExact(item)) return false;
    const Py_ssize_t size = PyDict_GET_SIZE(item);
    if (size < Py_ssize_t{kCellFields} - 1 || size > Py_ssize_t{kCellFields}) return false;
    found.fill(nullptr);
    auto take = [&](PyObject* name, PyObject* value, std::size_t entry) {
        const std::optional<CellField> field = keys.field_of(name, entry);
        if (field) found[*field] = value;
        return field.has_value();
    };
    const std::span<const DictEntry> entries = entries_in_place(item);
    if (keys.in_order(entries)) {
        for (std::size_t entry = 0; entry < entries.size(); ++entry) {
            found[CellKeys::field_in_order(entry, entries.size())] = entries[entry].value;
        }
        return true;
    }
    if (!entries.empty()) {
        for (std::size_t entry = 0; entry < entries.size(); ++entry) {
            if (!take(entries[entry].key, entries[entry].value, entry)) return false;
        }
    } else {
        Py_ssize_t position = 0;
        PyObject *name, *value;
        for (Py_ssize_t entry = 0; entry < size && PyDict_Next(item, &position, &name, &value); ++entry) {
            if (!take(name, value, static_cast<std::size_t>(entry))) return false;
        }
    }
    // Keys are distinct: the four fields besides the formula must be there.
    for (std::size_t i = 0; i < kCellFields; ++i) {
        if (found[i] == nullptr && i != kFormula) return false;
    }
    return true;
}

// Fetches and reads the fields one by one, in order, keeping what the texts
// live in. `plain` tells whether they all came from an exact dict and hold
// plain types.
bool fetch_fields(PyObject* item, const CellKeys& keys, CellFields& fields, std::array<Ref, kCellFields>& held,
                  bool& plain) {
    plain = PyDict_CheckExact(item);
    std::array<Ref, kCellFields> made;
    for (std::size_t i = 0; i < kCellFields; ++i) {
        const auto field = static_cast<CellField>(i);
        fields[field].kind = Field::Kind::none;
        // The document leaves "formula" out of cells that have none: a cell
        // without it reads as one without a formula, so that a book's own
        // dictionary form can be read back.
        const bool optional = field == kFormula;
        held[field] = fetch(item, keys.in(item, field), optional);
        if (!held[field] && optional && !PyErr_Occurred()) continue;
        if (!held[field] || !read_field(held[field].get(), fields[field], made[field], plain)) return false;
        if (made[field]) held[field] = std::move(made[field]);
    }
    return true;
}

// Where the cells read go: records from one batch of the pool, filed as they
// come.
struct ReadCells {
    cell_pool::Batch batch;
    CellStore store;
    CellStore::Filing filing{store};
};

void add_cell(const CellFields& fields, bool plain, ReadCells& cells) {
    const Field& value = fields[kValue];
    Scratch type_scratch, value_scratch, formula_scratch;
    const std::string_view type = text_of(fields[kDataType], type_scratch).value_or(std::string_view());
    CellValue cell_value = plain ? plain_value_of(value, type, value_scratch) : value_of(value, type, value_scratch);
    const CellTexts texts{.formula = text_of(fields[kFormula], formula_scratch)};
    const Coordinate at{position<Row>(fields[kRow]), position<Col>(fields[kColumn])};
    cells.filing.add(at, Shared<Cell>::make_in(cells.batch, at, std::move(cell_value), type, texts));
}

// Reading a cell waits on a chain of cache misses (the dict, its table of
// entries, the value object), and the dicts of a list lie apart in memory:
// each link is requested some items ahead, so that the misses of several
// items are in flight at once.
constexpr Py_ssize_t kDictAhead = 12;
constexpr Py_ssize_t kEntriesAhead = 6;
constexpr Py_ssize_t kFieldsAhead = 3;

void prefetch_dict(PyObject* item) { __builtin_prefetch(item); }

// Only an address to prefetch is read, so any other item is harmless.
void prefetch_entries(PyObject* item) {
    if (!PyDict_CheckExact(item)) return;
    // The table of a dict of five str keys spans up to three lines.
    const char* table = reinterpret_cast<const char*>(reinterpret_cast<PyDictObject*>(item)->ma_keys);
    __builtin_prefetch(table);
    __builtin_prefetch(table + 64);
    __builtin_prefetch(table + 127);
}

// The fields of one item, taken ahead of reading it.
struct TakenFields {
    bool taken;
    std::array<PyObject*, kCellFields> found;
};

void take_ahead(PyObject* item, CellKeys& keys, TakenFields& out) {
    out.taken = take_fields(item, keys, out.found);
    if (!out.taken) return;
    __builtin_prefetch(out.found[kRow]);
    __builtin_prefetch(out.found[kValue]);
    // A str's characters follow its 40-byte head.
    __builtin_prefetch(reinterpret_cast<const char*>(out.found[kValue]) + 63);
}

// The cells nearly every document is made of, read straight into a record
// with nothing in between: coordinates that are ints of a machine word, an
// ASCII data type, a value that is an ASCII str (or, unless the data type
// is "s", such an int or a float) and no formula. The record is exactly the
// one add_cell makes of the same fields. False, with nothing done, for any
// other cell.
bool add_usual_cell(const std::array<PyObject*, kCellFields>& found, ReadCells& cells) {
    long row = 0, column = 0, integer = 0;
    std::string_view type, text;
    if (found[kFormula] != nullptr || !compact_int(found[kRow], row) || !compact_int(found[kColumn], column) ||
        !ascii_text(found[kDataType], type)) {
        return false;
    }
    PyObject* value = found[kValue];
    CellValue cell_value;
    if (ascii_text(value, text)) {
        cell_value = CellValue::from_document(text, type);
    } else if (type == "s") {
        return false;
    } else if (compact_int(value, integer)) {
        cell_value = CellValue::infer_integer(integer);
    } else if (Py_TYPE(value) == &PyFloat_Type) {
        cell_value = CellValue::infer_number(PyFloat_AS_DOUBLE(value));
    } else {
        return false;
    }
    const Coordinate at{static_cast<Row>(row), static_cast<Col>(column)};
    cells.filing.add(at, Shared<Cell>::make_in(cells.batch, at, std::move(cell_value), type, CellTexts{}));
    return true;
}

enum class CellRead { done, failed, may_run_code };

// Reads a dict as the document gives it, whose fields hold plain types;
// leaves any other item alone.
CellRead read_plain_cell(const TakenFields& taken, ReadCells& cells) {
    if (!taken.taken) return CellRead::may_run_code;
    if (add_usual_cell(taken.found, cells)) return CellRead::done;
    CellFields fields;
    // In order, as a lookup of each field in turn would fail; a field of
    // another type hands the whole cell to the general reader.
    for (std::size_t i = 0; i < kCellFields; ++i) {
        fields[i].kind = Field::Kind::none;
        if (taken.found[i] == nullptr) continue;
        const FieldRead read = read_plain_field(taken.found[i], fields[i]);
        if (read == FieldRead::failed) return CellRead::failed;
        if (read == FieldRead::not_plain) return CellRead::may_run_code;
    }
    add_cell(fields, true, cells);
    return CellRead::done;
}

// Reads the items of a list from the first on while they are plain cells.
// No code of the caller's runs meanwhile, so the fields taken ahead stay
// valid. The index of the first item left for the general reader (the size
// when none is), or -1 with the error set.
Py_ssize_t read_plain_cells(PyObject* list, CellKeys& keys, ReadCells& cells) {
    const Py_ssize_t count = PyList_GET_SIZE(list);
    PyObject* const* items = reinterpret_cast<PyListObject*>(list)->ob_item;
    std::array<TakenFields, kFieldsAhead + 1> ahead;
    for (Py_ssize_t i = -kFieldsAhead; i < count; ++i) {
        if (i + kDictAhead < count) prefetch_dict(items[i + kDictAhead]);
        if (i + kEntriesAhead < count) prefetch_entries(items[i + kEntriesAhead]);
        if (i + kFieldsAhead < count) {
            take_ahead(items[i + kFieldsAhead], keys, ahead[static_cast<std::size_t>(i + kFieldsAhead) % ahead.size()]);
        }
        if (i < 0) continue;
        const CellRead read = read_plain_cell(ahead[static_cast<std::size_t>(i) % ahead.size()], cells);
        if (read == CellRead::failed) return -1;
        if (read == CellRead::may_run_code) return i;
    }
    return count;
}

bool read_cell(PyObject* item, const CellKeys& keys, ReadCells& cells) {
    CellFields fields;
    std::array<Ref, kCellFields> held;
    bool plain = false;
    if (!fetch_fields(item, keys, fields, held, plain)) return false;
    add_cell(fields, plain, cells);
    return true;
}

}  // namespace

bool read_cells(PyObject* cells, const CellNames& names, Sheet& sheet) {
    ListObject list;
    if (!py::from_python(cells, list)) return false;
    // Reading an item may run code that changes the list, so items are read
    // from a snapshot of it, taken before the first item whose reading can
    // run code: the list is then still as it was given.
    Ref snapshot;
    if (!PyList_CheckExact(list.object)) {
        snapshot = Ref::steal(PySequence_Tuple(list.object));
        if (!snapshot) return false;
    }
    const Py_ssize_t count = snapshot ? PyTuple_GET_SIZE(snapshot.get()) : PyList_GET_SIZE(list.object);
    auto item_at = [&](Py_ssize_t i) {
        return snapshot ? PyTuple_GET_ITEM(snapshot.get(), i) : PyList_GET_ITEM(list.object, i);
    };
    CellKeys keys(names);
    ReadCells read;
    Py_ssize_t first = 0;
    if (!snapshot) {
        first = read_plain_cells(list.object, keys, read);
        if (first < 0) return false;
        if (first < count) {
            snapshot = Ref::steal(PySequence_Tuple(list.object));
            if (!snapshot) return false;
        }
    }
    for (Py_ssize_t i = first; i < count; ++i) {
        if (!read_cell(item_at(i), keys, read)) return false;
    }
    read.filing.finish();
    sheet.take_cells(std::move(read.store));
    return true;
}

}  // namespace tabrix::py
