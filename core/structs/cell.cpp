/*
 * Builds and reads typed cell values and cell records. CellValue packs a value into 16 payload
 * bytes and a tag byte, with texts over 16 bytes on the heap; infer and its number helpers choose
 * a kind, and the text form functions write one back. Cell setters take the change lock and keep
 * the data type code in step with the value, while rare texts go into a CellExtra made on first
 * need. drop_cells frees many records and hands their blocks back to the pool together.
 */
#include "core/structs/cell.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>

#include "core/text/numbers.hpp"
#include "core/utils.hpp"

namespace tabrix {

// Integer and number share "n"; the return after the switch covers a kind value outside the enum.
std::string_view data_type_code(ValueKind kind) {
    switch (kind) {
        case ValueKind::empty: return "General";
        case ValueKind::text: return "s";
        case ValueKind::number:
        case ValueKind::integer: return "n";
        case ValueKind::boolean: return "b";
        case ValueKind::datetime: return "d";
    }
    return "General";
}

// ---- CellValue ----

template <class T>
void CellValue::store(Tag tag, const T& value) {
    // The payload is raw bytes: each stored type must fit in 16 bytes, checked at compile time,
    // and is read back by memcpy in load.
    static_assert(sizeof(T) <= kInlineCapacity);
    std::memcpy(payload_, &value, sizeof value);
    tag_ = tag;
}

CellValue CellValue::heap_text(std::string_view text) {
    CellValue value;
    // The heap copy has no terminator; its size is stored beside the pointer, and the destructor
    // frees it when the tag is kHeapText.
    char* data = new char[text.size()];
    std::memcpy(data, text.data(), text.size());
    value.store(kHeapText, HeapText{data, text.size()});
    return value;
}

CellValue CellValue::number(double number) {
    CellValue value;
    value.store(kNumber, number);
    return value;
}

CellValue CellValue::integer(std::int32_t integer) {
    CellValue value;
    value.store(kInteger, integer);
    return value;
}

CellValue CellValue::boolean(bool boolean) {
    CellValue value;
    value.store(kBoolean, boolean);
    return value;
}

CellValue CellValue::datetime(const DateTime& datetime) {
    CellValue value;
    value.store(kDateTime, datetime);
    return value;
}

namespace {

// The bytes that can begin a boolean ('true', 'FALSE'), a number ('-1',
// '.5', 'inf', 'NaN') or a date-time ('2024-...'). Any other first byte
// makes a text with no parse tried, and most texts are words.
constexpr auto kMayBeginTyped = [] {
    std::array<bool, 256> may{};
    for (unsigned char c : std::string_view("0123456789+-.tTfFiInN")) may[c] = true;
    return may;
}();

}  // namespace

CellValue CellValue::infer(std::string_view text) {
    // An empty text gives the empty value, never an empty text value.
    if (text.empty()) return {};
    // Example: "apple" begins with 'a', so it becomes a text with no parse tried.
    if (!kMayBeginTyped[static_cast<unsigned char>(text.front())]) return CellValue::text(text);
    // Nor can a text with a 'T' at byte 10, as in a document's date-time
    // ('2024-01-31T13:45:00'): the words spelled out are shorter than that.
    if (text.size() > 10 && text[10] == 'T') return CellValue::text(text);
    // Cheap tests first: only 'true'/'false' in some spelling can be booleans.
    if (text.size() <= 10) {
        if (upper_equals(text, "TRUE")) return boolean(true);
        if (upper_equals(text, "FALSE")) return boolean(false);
    }
    // Integers are tried before floats: "42" becomes the integer 42, "42.5" the number 42.5.
    if (auto integer_value = parse_int32(text)) return integer(*integer_value);
    if (auto number_value = parse_float(text)) return number(*number_value);
    // Date-times come last, so a text that parses as a number never becomes a date-time.
    if (auto datetime_value = parse_datetime(text)) return datetime(*datetime_value);
    return CellValue::text(text);
}

CellValue CellValue::infer_integer(std::int64_t value) {
    // Example: 3000000000 is past 2147483647, so it becomes the number 3e9.
    if (value >= std::numeric_limits<std::int32_t>::min() && value <= std::numeric_limits<std::int32_t>::max()) {
        return integer(static_cast<std::int32_t>(value));
    }
    // Past 32 bits the decimal text reads as a float, the one nearest to it.
    return number(static_cast<double>(value));
}

CellValue CellValue::infer_number(double value) {
    // A whole number in the 32-bit range is written as its decimal digits
    // ('-0' for negative zero), which read as an integer.
    if (value >= -2147483648.0 && value <= 2147483647.0 && std::trunc(value) == value) {
        // Example: 7.0 passes and becomes the integer 7; 7.5 fails the trunc test and falls
        // through.
        return integer(static_cast<std::int32_t>(value));
    }
    // The shortest digits read back as the same float; NaN and the
    // subnormals are read from the text itself.
    if (std::isnormal(value) || std::isinf(value)) return number(value);
    // The text is written and read again through infer, so these values end as whatever infer
    // makes of that text.
    char text[kFloatTextMaxSize];
    return infer({text, write_float_text(text, value)});
}

CellValue::CellValue(const CellValue& other) {
    // A heap text is copied through text(), which makes its own buffer; copying the payload bytes
    // would share one pointer, which both destructors would then delete.
    if (other.tag_ == kHeapText) {
        *this = text(other.as_text());
    } else {
        std::memcpy(payload_, other.payload_, sizeof payload_);
        tag_ = other.tag_;
    }
}

// Non-text kinds are written into the caller's scratch and returned as a view into it, valid only
// while that scratch lives.
std::string_view CellValue::text_form_in(TextFormScratch& scratch) const {
    switch (kind()) {
        case ValueKind::empty: return {};
        case ValueKind::text: return as_text();
        case ValueKind::number: return {scratch.chars, write_float_text(scratch.chars, as_number())};
        case ValueKind::integer: {
            // to_chars writes no terminator; the view is bounded by the end pointer it returns.
            const char* end = std::to_chars(std::begin(scratch.chars), std::end(scratch.chars), as_integer()).ptr;
            return {scratch.chars, end};
        }
        case ValueKind::boolean: return as_boolean() ? "true" : "false";
        // Date-times are written with a space between date and time here, while read_back writes
        // the 'T' form a document holds.
        case ValueKind::datetime: return {scratch.chars, write_datetime(scratch.chars, as_datetime(), ' ')};
    }
    return {};
}

void CellValue::append_text_form(std::string& out) const {
    with_text_form([&](std::string_view text) { out += text; });
}

std::string CellValue::text_form() const {
    return with_text_form([](std::string_view text) { return std::string(text); });
}

// ---- Cell ----

void drop_cells(std::span<Cell* const> cells) noexcept {
    // Prefetching four records ahead hides the cache miss of reading each record's count in
    // release_last.
    constexpr std::size_t kAhead = 4;
    cell_pool::Returns returns;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i + kAhead < cells.size()) __builtin_prefetch(cells[i + kAhead], 1);
        // A record still shared elsewhere only loses one count; release_last reports a count of
        // one without lowering it, and the record is destroyed here.
        if (!Shared<Cell>::release_last(cells[i])) continue;
        cells[i]->~Cell();
        // The blocks gather in returns and go back to the pool under one lock when returns is
        // destroyed at the end of the function.
        returns.add(cells[i]);
    }
}

// The layout is relied on: 16 payload bytes plus the tag, and a 40-byte record, the size of a pool
// block.
static_assert(sizeof(CellValue) == 17);
static_assert(kFloatTextMaxSize >= kDateTimeMaxSize, "the scratch of a text form holds date-times too");
static_assert(sizeof(Cell) == 40, "the cell record is the bulk of a sheet's memory");

namespace {

std::optional<std::string> optional_field(const std::unique_ptr<CellExtra>& extra,
                                          std::optional<std::string> CellExtra::*field) {
    // A cell with no extra record has none of the optional texts.
    if (!extra) return std::nullopt;
    return (*extra).*field;
}

// What the document reader makes of the value as the dictionary form holds
// it, without the text where the kind alone tells: empty for null (NaN and
// the infinities), a date-time's document text, or the value itself.
CellValue read_back(const CellValue& value, std::string_view data_type) {
    // Only the exact code "s" keeps a value as text; any other code, "General" included, infers it
    // again.
    const bool typed = data_type != "s";
    switch (value.kind()) {
        case ValueKind::empty: return {};
        case ValueKind::number:
            // NaN and both infinities read back as empty.
            if (!std::isfinite(value.as_number())) return {};
            // Example: 3.0 under "n" becomes the integer 3.
            if (typed) return CellValue::infer_number(value.as_number());
            break;
        case ValueKind::integer:
        case ValueKind::boolean:
            // Under a typed code, an integer or boolean already is what inferring its text form
            // gives.
            if (typed) return value;
            break;
        case ValueKind::datetime: {
            char text[kDateTimeMaxSize];
            // The 'T' form is read through from_document, so under "s" a date-time becomes its
            // document text.
            return CellValue::from_document({text, write_datetime(text, value.as_datetime(), 'T')}, data_type);
        }
        case ValueKind::text: break;
    }
    // Texts, and numbers, integers and booleans under "s", go through their text form: the integer
    // 5 under "s" becomes the text "5".
    return value.with_text_form([&](std::string_view text) { return CellValue::from_document(text, data_type); });
}

}  // namespace

Cell::Cell(Coordinate coordinate, CellValue value)
    : row_(coordinate.row), column_(coordinate.column), code_(DataTypeCode::general), value_(std::move(value)) {
    // data_type_code only gives known codes, so this constructor never makes a CellExtra for the
    // data type.
    set_code(data_type_code(value_.kind()));
}

// Only codes outside DataTypeCode's list are kept as text; data_type_locked reads them back when
// code_ is other.
void Cell::keep_data_type(std::string_view code) { extra().data_type.assign(code); }

void Cell::set_texts(const CellTexts& texts) {
    // Each text present is copied into the cell's own strings, so the views in texts need not
    // outlive the call.
    if (texts.formula) extra().formula.emplace(*texts.formula);
    if (texts.style_id) extra().style_id.emplace(*texts.style_id);
    if (texts.hidden_value) extra().hidden_value.emplace(*texts.hidden_value);
}

Coordinate Cell::coordinate() const {
    ReadLock lock(this->lock());
    return {row_, column_};
}

std::string Cell::text_form() const {
    ReadLock lock(this->lock());
    return value_.text_form();
}

ValueKind Cell::kind() const {
    ReadLock lock(this->lock());
    return value_.kind();
}

std::optional<std::string> Cell::formula() const {
    ReadLock lock(this->lock());
    return optional_field(extra_, &CellExtra::formula);
}

std::optional<std::string> Cell::style_id() const {
    ReadLock lock(this->lock());
    return optional_field(extra_, &CellExtra::style_id);
}

std::optional<std::string> Cell::hidden_value() const {
    ReadLock lock(this->lock());
    return optional_field(extra_, &CellExtra::hidden_value);
}

std::string Cell::data_type() const {
    ReadLock lock(this->lock());
    return std::string(data_type_locked());
}

bool Cell::is_formula() const {
    ReadLock lock(this->lock());
    // A formula cell needs both the code f and a formula text; set_value clears the text and
    // resets the code.
    return code_ == DataTypeCode::f && extra_ && extra_->formula.has_value();
}

PlacedCell Cell::peek_document_copy(cell_pool::Batch& batch) const {
    const Coordinate at{row_, column_};
    const std::string_view data_type = data_type_locked();
    // View reads extra_ in place; the formula view is copied into a string of the new cell by its
    // constructor.
    const CellTexts texts{.formula = View(*this).formula()};
    // The block comes from batch; if construction throws, Cell's placement delete gives it back to
    // batch.
    return {at, Shared<Cell>::make_in(batch, at, read_back(value_, data_type), data_type, texts)};
}

void Cell::set_value(CellValue value) {
    ChangeLock lock(*this);
    value_ = std::move(value);
    // Only the formula goes; the style and hidden value stay.
    if (extra_) extra_->formula.reset();
    // The code follows the new value, so an earlier f is replaced.
    set_code(data_type_code(value_.kind()));
}

void Cell::set_formula(std::string_view formula) {
    ChangeLock lock(*this);
    extra().formula.emplace(formula);
    // The value stays as it was; only the formula and the code change.
    code_ = DataTypeCode::f;
}

void Cell::set_style_id(std::string_view style_id) {
    ChangeLock lock(*this);
    extra().style_id.emplace(style_id);
}

void Cell::set_hidden_value(std::string_view hidden_value) {
    ChangeLock lock(*this);
    extra().hidden_value.emplace(hidden_value);
}

void Cell::mark_as_text() {
    ChangeLock lock(*this);
    // Only the code changes; the value is not converted.
    code_ = DataTypeCode::s;
}

void Cell::take_put(Cell& fresh) noexcept {
    ChangeLock lock(*this);
    value_ = std::move(fresh.value_);
    code_ = fresh.code_;  // the value's own, never one kept out of line
    if (extra_) extra_->formula.reset();
    // Without a style in fresh, the cell keeps its own style and other texts.
    if (!fresh.extra_ || !fresh.extra_->style_id) return;
    if (extra_) {
        // Swapping hands the old style to fresh, which takes it away when it is destroyed; nothing
        // is allocated, so noexcept holds.
        extra_->style_id.swap(fresh.extra_->style_id);
    } else {
        // With no extra record of its own, the cell takes fresh's whole CellExtra, which
        // BulkCells::add fills with the style alone.
        extra_ = std::move(fresh.extra_);
    }
}

void Cell::move_to(Coordinate coordinate) {
    ChangeLock lock(*this);
    row_ = coordinate.row;
    column_ = coordinate.column;
}

Shared<Cell> Cell::clone() const {
    ReadLock lock(this->lock());
    // The constructor sets a code from the value's kind; it is then overwritten with this cell's
    // code, and CellExtra is copied deeply so the two share no strings.
    auto copy = Shared<Cell>::make(Coordinate{row_, column_}, value_);
    if (extra_) copy->extra_ = std::make_unique<CellExtra>(*extra_);
    copy->code_ = code_;
    return copy;
}

CellExtra& Cell::extra() {
    // CellExtra is made on first need only, so most cells carry just a null pointer.
    if (!extra_) extra_ = std::make_unique<CellExtra>();
    return *extra_;
}

}  // namespace tabrix
