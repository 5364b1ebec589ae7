/*
 * Pickles a Book into bytes and back. The bytes hold a magic prefix carrying the layout's version,
 * the sheet count, and then for each sheet its name, state, merged ranges, cells, row and column
 * entries and comments. ByteWriter appends fixed-width little-endian numbers and size-prefixed
 * texts. ByteReader reads them back with a failure that sticks, so restore code reads on without
 * checking each field. save_sheet and restore_sheet must give the fields in the same order and
 * widths, and restore_book accepts a book only if every read succeeded and no byte is left over.
 */
#include "core/structs/saved_book.hpp"

#include <bit>
#include <cstdint>
#include <optional>
#include <string_view>
#include <type_traits>
#include <vector>

#include <simdjson.h>

#include "core/structs/document_walk.hpp"

namespace tabrix {
namespace {

// The first bytes, with the version of the layout below.
constexpr std::string_view kMagic = "tabrix book\x01";

// Numbers are written little-endian, whatever the machine, so that a book
// pickled on one machine unpickles on any other.
template <class T>
auto bits_of(T value) {
    // Each type maps to an unsigned integer of its own width, and that width is what put writes
    // and get reads: a double goes as its 8 bytes of bits, a bool as one byte and an int32_t as 4.
    if constexpr (std::is_same_v<T, double>) {
        return std::bit_cast<std::uint64_t>(value);
    } else if constexpr (std::is_same_v<T, bool>) {
        return static_cast<std::uint8_t>(value);
    } else {
        return static_cast<std::make_unsigned_t<T>>(value);
    }
}

class ByteWriter {
public:
    template <class T>
    void put(T value) {
        std::uint64_t bits = bits_of(value);
        // The lowest byte is written first, so a uint16_t 0x0102 writes 02 and then 01.
        for (std::size_t i = 0; i < sizeof bits_of(value); ++i, bits >>= 8) out_ += static_cast<char>(bits & 0xFF);
    }
    void raw(std::string_view bytes) { out_ += bytes; }
    void text(std::string_view text) {
        put<std::uint64_t>(text.size());
        out_ += text;
    }
    void optional_text(std::optional<std::string_view> text) {
        put(text.has_value());
        if (text) this->text(*text);
    }
    std::string take() { return std::move(out_); }

private:
    std::string out_;
};

// Reads what ByteWriter wrote. Past the end, or after any failure, every read
// gives zero and the reader is no longer ok.
class ByteReader {
public:
    explicit ByteReader(std::string_view bytes) : bytes_(bytes) {}

    template <class T>
    T get() {
        constexpr std::size_t size = sizeof bits_of(T{});
        if (!take(size)) return T{};
        std::uint64_t bits = 0;
        // The value is rebuilt from the last byte down, so the first byte lands lowest: bytes 02
        // 01 give 0x0102.
        for (std::size_t i = size; i-- > 0;) bits = bits << 8 | static_cast<unsigned char>(bytes_[pos_ - size + i]);
        if constexpr (std::is_same_v<T, double>) {
            return std::bit_cast<double>(bits);
        } else if constexpr (std::is_same_v<T, bool>) {
            // A bool byte other than 0 or 1 marks the input as damaged.
            ok_ = ok_ && bits <= 1;
            return bits == 1;
        } else {
            // Going through the unsigned type of the same width brings a signed value back with
            // its sign: 4 bytes of FF give -1 as an int32_t.
            return static_cast<T>(static_cast<decltype(bits_of(T{}))>(bits));
        }
    }
    // A text, which must be UTF-8 as every text of the model is.
    std::string_view text() {
        const auto size = get<std::uint64_t>();
        if (!take(size)) return {};
        const std::string_view text = bytes_.substr(pos_ - size, size);
        // take has already left ok_ true at this point, so only invalid UTF-8 can fail it here.
        // The returned view points into the input bytes.
        ok_ = simdjson::validate_utf8(text.data(), text.size());
        return ok_ ? text : std::string_view();
    }
    std::optional<std::string_view> optional_text() {
        if (!get<bool>()) return std::nullopt;
        return text();
    }
    // A count of items of at least `item_size` bytes each: no more than the
    // bytes left can hold, so that nothing is reserved for items not there.
    std::size_t count(std::size_t item_size) {
        const auto count = get<std::uint64_t>();
        // With 100 bytes left and at least 18 bytes per cell, a count above 5 fails instead of
        // reserving room for cells that are not there.
        ok_ = ok_ && count <= (bytes_.size() - pos_) / item_size;
        return ok_ ? count : 0;
    }
    void fail() { ok_ = false; }
    bool ok() const { return ok_; }
    bool finished() const { return ok_ && pos_ == bytes_.size(); }

private:
    bool take(std::size_t size) {
        // Comparing against the bytes left, rather than adding size to pos_, keeps a huge damaged
        // size from wrapping around.
        ok_ = ok_ && size <= bytes_.size() - pos_;
        if (ok_) pos_ += size;
        return ok_;
    }

    std::string_view bytes_;
    std::size_t pos_ = 0;
    bool ok_ = true;
};

void save_value(ByteWriter& out, const CellValue& value) {
    out.put(static_cast<std::uint8_t>(value.kind()));
    switch (value.kind()) {
        case ValueKind::empty: return;
        case ValueKind::text: out.text(value.as_text()); return;
        case ValueKind::number: out.put(value.as_number()); return;
        case ValueKind::integer: out.put(value.as_integer()); return;
        case ValueKind::boolean: out.put(value.as_boolean()); return;
        case ValueKind::datetime:
            out.put(value.as_datetime().days);
            out.put(value.as_datetime().nanos);
            return;
    }
}

CellValue restore_value(ByteReader& in) {
    // A kind byte outside ValueKind falls out of the switch and fails the reader.
    switch (static_cast<ValueKind>(in.get<std::uint8_t>())) {
        case ValueKind::empty: return {};
        case ValueKind::text: return CellValue::text(in.text());
        case ValueKind::number: return CellValue::number(in.get<double>());
        case ValueKind::integer: return CellValue::integer(in.get<std::int32_t>());
        case ValueKind::boolean: return CellValue::boolean(in.get<bool>());
        case ValueKind::datetime: {
            // A braced list is evaluated left to right, so days are read before nanos, the order
            // in which save_value wrote them.
            const DateTime value{in.get<std::int32_t>(), in.get<std::uint64_t>()};
            if (!is_valid(value)) in.fail();
            return CellValue::datetime(value);
        }
    }
    in.fail();
    return {};
}

void save_sheet(ByteWriter& out, const Sheet::Walk& sheet) {
    out.text(sheet.name());
    out.text(sheet.sheet_state());
    out.put<std::uint64_t>(sheet.merge_cells().size());
    for (const MergedRange& range : sheet.merge_cells()) {
        out.put(range.start_row);
        out.put(range.end_row);
        out.put(range.start_col);
        out.put(range.end_col);
    }
    out.put<std::uint64_t>(sheet.cell_count());
    sheet.cells(0, sheet.cell_count(), [&](const Cell::View& cell) {
        out.put(cell.at().row);
        out.put(cell.at().column);
        save_value(out, cell.value());
        out.text(cell.data_type());
        out.optional_text(cell.formula());
        out.optional_text(cell.style_id());
        out.optional_text(cell.hidden_value());
    });
    out.put<std::uint64_t>(sheet.rows().size());
    for (const RowEntry& entry : sheet.rows()) {
        out.put(entry.row_num);
        out.put(entry.height);
        out.put(entry.hidden);
    }
    out.put<std::uint64_t>(sheet.columns().size());
    for (const ColumnEntry& entry : sheet.columns()) {
        out.put(entry.col_num);
        out.put(entry.width);
        out.put(entry.hidden);
    }
    out.put<std::uint64_t>(sheet.comment_count());
    sheet.comments([&](const CommentView& comment) {
        out.put(comment.at.row);
        out.put(comment.at.column);
        out.text(comment.author);
        out.text(comment.text);
    });
}

// The fewest bytes each item takes, which bounds the counts a reader believes.
constexpr std::size_t kMergedRangeSize = 12;
// Each least size sums the fixed fields and the 8-byte text sizes. A merged range is 4 + 4 + 2 + 2
// = 12. A cell is row 4, column 2, kind 1, data type size 8 and three one-byte flags, 18 in all. A
// row entry is 4 + 8 + 1 = 13, a column entry 2 + 8 + 1 = 11 and a comment 4 + 2 + 8 + 8 = 22. A
// sheet is two text sizes and five counts, 56.
constexpr std::size_t kCellMinSize = 18;
constexpr std::size_t kRowEntrySize = 13;
constexpr std::size_t kColumnEntrySize = 11;
constexpr std::size_t kCommentMinSize = 22;
constexpr std::size_t kSheetMinSize = 56;

SheetContent restore_sheet(ByteReader& in) {
    SheetContent sheet;
    sheet.name = in.text();
    sheet.sheet_state = in.text();
    sheet.merge_cells.resize(in.count(kMergedRangeSize));
    for (MergedRange& range : sheet.merge_cells) {
        range.start_row = in.get<Row>();
        range.end_row = in.get<Row>();
        range.start_col = in.get<Col>();
        range.end_col = in.get<Col>();
    }
    const std::size_t cells = in.count(kCellMinSize);
    sheet.cells.reserve(cells);
    // The loop stops at the first failure, so damaged input does not go on making cells out of
    // zeroed reads. The count read has already bounded the reserve.
    while (in.ok() && sheet.cells.size() < cells) {
        const Coordinate at{in.get<Row>(), in.get<Col>()};
        CellValue value = restore_value(in);
        const std::string_view data_type = in.text();
        CellTexts texts;
        texts.formula = in.optional_text();
        texts.style_id = in.optional_text();
        texts.hidden_value = in.optional_text();
        sheet.cells.push_back({at, Shared<Cell>::make(at, std::move(value), data_type, texts)});
    }
    sheet.rows.resize(in.count(kRowEntrySize));
    // The braced lists again fix the read order to number, size and hidden, as save_sheet wrote
    // them.
    for (RowEntry& entry : sheet.rows) entry = {in.get<Row>(), in.get<double>(), in.get<bool>()};
    sheet.columns.resize(in.count(kColumnEntrySize));
    for (ColumnEntry& entry : sheet.columns) entry = {in.get<Col>(), in.get<double>(), in.get<bool>()};
    sheet.comments.resize(in.count(kCommentMinSize));
    for (Shared<Comment>& comment : sheet.comments) {
        const Coordinate at{in.get<Row>(), in.get<Col>()};
        // The author is read into its own variable first because two reads inside one call could
        // be evaluated in either order, and save_sheet wrote the author before the text.
        const std::string_view author = in.text();
        comment = Shared<Comment>::make(at, std::string(in.text()), std::string(author));
    }
    return sheet;
}

}  // namespace

std::string save_book(const Book& book) {
    ByteWriter out;
    out.raw(kMagic);
    Book::Walk walk(book);
    out.put<std::uint64_t>(walk.sheet_count());
    for (std::size_t i = 0; i < walk.sheet_count(); ++i) save_sheet(out, walk.sheet(i));
    return out.take();
}

Result<Shared<Book>> restore_book(std::string_view bytes) {
    // Anything that does not start with the magic, a different layout version included, is refused
    // before any read.
    if (!bytes.starts_with(kMagic)) return Result<Shared<Book>>::failure("not a pickled tabrix book");
    ByteReader in(bytes.substr(kMagic.size()));
    std::vector<Shared<Sheet>> sheets(in.count(kSheetMinSize));
    for (Shared<Sheet>& sheet : sheets) sheet = Shared<Sheet>::make(restore_sheet(in));
    // This is checked once, after everything: a failure anywhere, or bytes left after the last
    // sheet, refuses the whole book, and the sheets built from zeroed reads are dropped.
    if (!in.finished()) return Result<Shared<Book>>::failure("a pickled tabrix book that is cut short or damaged");
    return Shared<Book>::make(std::move(sheets));
}

}  // namespace tabrix
