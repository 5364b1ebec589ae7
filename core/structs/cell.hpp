#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "core/memory/cell_pool.hpp"
#include "core/memory/shared.hpp"
#include "core/structs/coordinate.hpp"
#include "core/text/datetime.hpp"
#include "core/text/numbers.hpp"
#include "core/text/short_copy.hpp"

namespace tabrix {

enum class ValueKind : std::uint8_t { empty, text, number, integer, boolean, datetime };

// "General", "s", "n", "n", "b", "d".
std::string_view data_type_code(ValueKind kind);

// A typed cell value in 17 bytes with no alignment of its own, so that the
// cell record stays at 40 bytes: texts of up to 16 bytes live inline, longer
// ones on the heap.
class CellValue {
public:
    CellValue() noexcept = default;
    static CellValue text(std::string_view text) {
        if (text.size() > kInlineCapacity) return heap_text(text);
        CellValue value;
        copy_short(reinterpret_cast<char*>(value.payload_), text.data(), text.size());
        value.tag_ = static_cast<unsigned char>(kInlineText + text.size());
        return value;
    }
    static CellValue number(double value);
    static CellValue integer(std::int32_t value);
    static CellValue boolean(bool value);
    static CellValue datetime(const DateTime& value);
    // The value a typed-in text stands for: empty, boolean, integer, number,
    // date-time, or else the text itself.
    static CellValue infer(std::string_view text);
    // infer() of the decimal text of an integer, and of the text form of a
    // float, without writing the text where the number alone tells.
    static CellValue infer_integer(std::int64_t value);
    static CellValue infer_number(double value);
    // A value text of a document under its data type: kept as a text when
    // the data type is exactly "s", inferred otherwise.
    static CellValue from_document(std::string_view text, std::string_view data_type) {
        return data_type == "s" ? CellValue::text(text) : infer(text);
    }

    CellValue(const CellValue& other);
    CellValue(CellValue&& other) noexcept : tag_(std::exchange(other.tag_, kEmpty)) {
        std::memcpy(payload_, other.payload_, sizeof payload_);
    }
    CellValue& operator=(CellValue other) noexcept {
        std::swap(payload_, other.payload_);
        std::swap(tag_, other.tag_);
        return *this;
    }
    ~CellValue() {
        if (tag_ == kHeapText) delete[] load<HeapText>().data;
    }

    ValueKind kind() const;
    std::string_view as_text() const;
    // An inline text's storage: 16 bytes that may be read whole, the text
    // first. Null for every other value.
    const char* inline_storage() const {
        return tag_ >= kInlineText ? reinterpret_cast<const char*>(payload_) : nullptr;
    }
    double as_number() const;
    std::int32_t as_integer() const;
    bool as_boolean() const;
    DateTime as_datetime() const;

    // The text form read back by callers and searches.
    void append_text_form(std::string& out) const;
    std::string text_form() const;
    // Calls use(std::string_view) with the text form and returns what it
    // returns: a text value is seen in place, with no call, other kinds are
    // written into scratch space on the stack, so a search copies nothing.
    template <class Use>
    auto with_text_form(Use use) const {
        if (kind() == ValueKind::text) return use(as_text());
        TextFormScratch scratch;
        return use(text_form_in(scratch));
    }

private:
    struct TextFormScratch {
        char chars[kFloatTextMaxSize];  // the longest text form that is not a text
    };
    std::string_view text_form_in(TextFormScratch& scratch) const;
    static CellValue heap_text(std::string_view text);

    enum Tag : unsigned char { kEmpty, kHeapText, kNumber, kInteger, kBoolean, kDateTime, kInlineText };
    static constexpr std::size_t kInlineCapacity = 16;
    struct HeapText {
        char* data;
        std::size_t size;
    };

    template <class T>
    T load() const {
        T value;
        std::memcpy(&value, payload_, sizeof value);
        return value;
    }
    template <class T>
    void store(Tag tag, const T& value);

    unsigned char payload_[kInlineCapacity] = {};
    // kInlineText + n for an inline text of n bytes.
    unsigned char tag_ = kEmpty;
};

// Writers read values cell after cell: these are inline.

inline ValueKind CellValue::kind() const {
    switch (tag_) {
        case kEmpty: return ValueKind::empty;
        case kNumber: return ValueKind::number;
        case kInteger: return ValueKind::integer;
        case kBoolean: return ValueKind::boolean;
        case kDateTime: return ValueKind::datetime;
        default: return ValueKind::text;
    }
}

inline std::string_view CellValue::as_text() const {
    if (tag_ == kHeapText) {
        const auto heap = load<HeapText>();
        return {heap.data, heap.size};
    }
    return {reinterpret_cast<const char*>(payload_), static_cast<std::size_t>(tag_ - kInlineText)};
}

inline double CellValue::as_number() const { return load<double>(); }
inline std::int32_t CellValue::as_integer() const { return load<std::int32_t>(); }
inline bool CellValue::as_boolean() const { return load<bool>(); }
inline DateTime CellValue::as_datetime() const { return load<DateTime>(); }

// The data type codes that need no text of their own, then `other`.
enum class DataTypeCode : std::uint8_t { general, s, n, b, d, f, other };
// Their texts, by code up to `other`.
inline constexpr std::string_view kDataTypeTexts[] = {"General", "s", "n", "b", "d", "f"};

// The code of a data type text. Every cell read from a document asks, and
// most codes are one letter: those are found by that letter alone.
inline DataTypeCode data_type_code_of(std::string_view text) {
    static constexpr auto kByLetter = [] {
        std::array<DataTypeCode, 256> codes{};
        codes.fill(DataTypeCode::other);
        for (std::size_t i = 1; i < std::size(kDataTypeTexts); ++i) {
            codes[static_cast<unsigned char>(kDataTypeTexts[i].front())] = static_cast<DataTypeCode>(i);
        }
        return codes;
    }();
    if (text.size() == 1) return kByLetter[static_cast<unsigned char>(text.front())];
    return text == kDataTypeTexts[0] ? DataTypeCode::general : DataTypeCode::other;
}

// The fields few cells have, kept out of line behind one pointer.
struct CellExtra {
    std::optional<std::string> formula;
    std::optional<std::string> style_id;
    std::optional<std::string> hidden_value;
    std::string data_type;  // a code other than the usual ones
};

struct PlacedCell;

// The texts of a cell that a whole document or a pickled book restores:
// absent ones are left out.
struct CellTexts {
    std::optional<std::string_view> formula = std::nullopt;
    std::optional<std::string_view> style_id = std::nullopt;
    std::optional<std::string_view> hidden_value = std::nullopt;
};

// One cell of a sheet. Every member takes the record's own lock; coordinates
// change only through row and column deletion, under the sheet's write lock.
class Cell final : public SharedRecord {
public:
    Cell(Coordinate coordinate, CellValue value);
    // A cell as a document gives it, or restored with every field it had:
    // the data type and texts taken as they are. Inline: documents are read
    // a million cells at a time.
    Cell(Coordinate coordinate, CellValue value, std::string_view data_type, const CellTexts& texts)
        : row_(coordinate.row), column_(coordinate.column), code_(DataTypeCode::general), value_(std::move(value)) {
        if (texts.formula || texts.style_id || texts.hidden_value) set_texts(texts);
        set_code(data_type);
    }

    static void* operator new(std::size_t) { return cell_pool::allocate(); }
    static void operator delete(void* block) noexcept { cell_pool::release(block); }
    static void* operator new(std::size_t, cell_pool::Batch& batch) { return batch.allocate(); }
    static void operator delete(void* block, cell_pool::Batch& batch) noexcept { batch.give_back(block); }

    Coordinate coordinate() const;
    std::string text_form() const;
    ValueKind kind() const;
    std::optional<std::string> formula() const;
    std::optional<std::string> style_id() const;
    std::optional<std::string> hidden_value() const;
    std::string data_type() const;
    bool is_formula() const;
    // A new cell as the document reader makes it from this cell's fields as
    // the dictionary form holds them (coordinate, value, formula, data type),
    // in a block of `batch`. Read with no lock, as peek() reads.
    PlacedCell peek_document_copy(cell_pool::Batch& batch) const;
    // Calls read(Coordinate, const CellValue&) under the read lock and returns
    // what it returns: what a search needs of a cell, read in one go.
    template <class Read>
    auto probe(Read read) const {
        ReadLock lock(this->lock());
        return peek(read);
    }
    // The same without the lock, for a caller that knows no writer can run
    // meanwhile (see Sheet::peek_cell).
    template <class Read>
    auto peek(Read read) const {
        return read(Coordinate{row_, column_}, value_);
    }

    // A cell as a writer reads it (document_walk.hpp): its fields seen in
    // place, under the cell's read lock, so valid only while that is held.
    class View {
    public:
        explicit View(const Cell& cell) : cell_(cell) {}

        Coordinate at() const { return {cell_.row_, cell_.column_}; }
        const CellValue& value() const { return cell_.value_; }
        DataTypeCode code() const { return cell_.code_; }
        std::string_view data_type() const { return cell_.data_type_locked(); }
        std::optional<std::string_view> formula() const { return field(&CellExtra::formula); }
        std::optional<std::string_view> style_id() const { return field(&CellExtra::style_id); }
        std::optional<std::string_view> hidden_value() const { return field(&CellExtra::hidden_value); }

    private:
        std::optional<std::string_view> field(std::optional<std::string> CellExtra::*member) const {
            const CellExtra* extra = cell_.extra_.get();
            if (extra == nullptr || !(extra->*member)) return std::nullopt;
            return *(extra->*member);
        }

        const Cell& cell_;
    };

    // Calls read(const View&) under the read lock and returns what it returns.
    template <class Read>
    auto read(Read read) const {
        ReadLock lock(this->lock());
        return read(View(*this));
    }

    // Sets a value: removes the formula and takes the value's data type.
    void set_value(CellValue value);
    void assign_text(std::string_view text) { set_value(CellValue::infer(text)); }
    void set_formula(std::string_view formula);
    void set_style_id(std::string_view style_id);
    void set_hidden_value(std::string_view hidden_value);
    // `cell` without a value text: the data type becomes "s", nothing else changes.
    void mark_as_text();
    // A bulk put's value for this cell, from a cell made for it that no one
    // else sees: what set_value gives of its value, and set_style_id of its
    // style when it has one. It moves what `fresh` holds, so it cannot fail.
    void take_put(Cell& fresh) noexcept;

    // Row and column deletion, with the sheet's write lock held.
    void move_to(Coordinate coordinate);
    // A new record with every field of this one, its coordinate included.
    Shared<Cell> clone() const;

private:
    std::string_view data_type_locked() const;
    void set_texts(const CellTexts& texts);
    void set_code(std::string_view code) {
        code_ = data_type_code_of(code);
        if (code_ == DataTypeCode::other) keep_data_type(code);
    }
    void keep_data_type(std::string_view code);  // one with no code of its own
    CellExtra& extra();

    std::unique_ptr<CellExtra> extra_;
    Row row_;
    Col column_;
    DataTypeCode code_;
    CellValue value_;
};

// Drops one reference to each of `cells`; the records left with none are
// destroyed and their blocks go back to the pool together.
void drop_cells(std::span<Cell* const> cells) noexcept;

// A cell and the coordinate it is to be filed under.
struct PlacedCell {
    Coordinate at;
    Shared<Cell> cell;
};

inline std::string_view Cell::data_type_locked() const {
    if (code_ == DataTypeCode::other) return extra_->data_type;
    return kDataTypeTexts[static_cast<std::size_t>(code_)];
}

}  // namespace tabrix
