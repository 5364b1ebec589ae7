#include "core/structs/book.hpp"

#include <charconv>
#include <cstring>
#include <string>

#include "core/datetime.hpp"
#include "core/parallel.hpp"

#include "core/numbers.hpp"
#include "core/utils.hpp"

namespace tabrix {

Shared<Sheet> Book::add_sheet(std::string_view name, std::string_view sheet_state) {
    WriteLock lock(this->lock());
    return sheets_.emplace_back(Shared<Sheet>::make(std::string(name), std::string(sheet_state)));
}

Shared<Sheet> Book::copy_sheet(const Shared<Sheet>& source) {
    WriteLock lock(this->lock());
    auto copy = Shared<Sheet>::make(*source);
    copy->set_name("Sheet " + std::to_string(sheets_.size() + 1));
    return sheets_.emplace_back(std::move(copy));
}

Shared<Sheet> Book::get_sheet_index(std::int32_t idx) const {
    ReadLock lock(this->lock());
    if (idx < 0 || static_cast<std::size_t>(idx) >= sheets_.size()) return {};
    return sheets_[static_cast<std::size_t>(idx)];
}

Shared<Sheet> Book::get_sheet_name(std::string_view name) const {
    ReadLock lock(this->lock());
    for (const auto& sheet : sheets_) {
        if (sheet->name() == name) return sheet;
    }
    return {};
}

std::vector<Shared<Sheet>> Book::sheets() const {
    ReadLock lock(this->lock());
    return sheets_;
}

std::size_t Book::sheet_count() const {
    ReadLock lock(this->lock());
    return sheets_.size();
}

}  // namespace tabrix

// ---- the document writer ----

namespace tabrix {

// Writes the document into growing buffers, in order. Keys are written as
// literal text: they never need escaping.
class DocumentWriter {
public:
    explicit DocumentWriter(TextChunks& text) : text_(&text), out_(&text.chunks.emplace_back()) {}

    void book(const std::vector<Shared<Sheet>>& sheets) {
        *out_ += "{\"sheets\":[";
        for (std::size_t i = 0; i < sheets.size(); ++i) {
            if (i > 0) *out_ += ',';
            sheet(*sheets[i]);
        }
        *out_ += "]}";
    }

private:
    void sheet(const Sheet& sheet) {
        ReadLock lock(sheet.lock());
        // Generous: pages that are reserved but never written cost nothing.
        out_->reserve(std::min(sheet.cells_.size(), 2 * kPiece) * 96 + 256);

        *out_ += "{\"name\":";
        append_json_string(*out_, sheet.name_);
        *out_ += ",\"sheet_state\":";
        append_json_string(*out_, sheet.sheet_state_);
        *out_ += ",\"merge_cells\":[";
        separated(sheet.merge_cells_, [&](const MergedRange& range) {
            *out_ += '[';
            number(range.start_row);
            *out_ += ',';
            number(range.end_row);
            *out_ += ',';
            number(range.start_col);
            *out_ += ',';
            number(range.end_col);
            *out_ += ']';
        });
        *out_ += "],\"cells\":[";
        cells(sheet);
        *out_ += "],\"row_dimensions\":{";
        dimensions(sheet.rows_, "\"rows\":{", "\"row_num\":", "\"height\":", [](const RowEntry& entry) {
            return std::pair{entry.row_num, entry.height};
        });
        *out_ += "\"default_height\":";
        real(kDefaultRowHeight);
        *out_ += "},\"column_dimensions\":{";
        dimensions(sheet.columns_, "\"columns\":{", "\"col_num\":", "\"width\":", [](const ColumnEntry& entry) {
            return std::pair{entry.col_num, entry.width};
        });
        *out_ += "\"default_width\":";
        real(kDefaultColumnWidth);
        *out_ += "},\"comments\":[";
        separated(sheet.comments_, [&](const Shared<Comment>& c) { comment(*c); });
        *out_ += "]}";
    }

    // Cells a piece when a sheet is written in pieces; a sheet of fewer than
    // two pieces is written on the calling thread.
    static constexpr std::size_t kPiece = std::size_t{1} << 16;

    // A writer of one piece of cells, into a buffer of its own.
    explicit DocumentWriter(TextBuffer& piece) : text_(nullptr), out_(&piece) {}

    // The cells are most of the text. Many of them are written in pieces on
    // the worker pool, each piece into a buffer of its own that becomes a
    // chunk of the text, in order: the text does not depend on the split.
    void cells(const Sheet& sheet) {
        if (sheet.cells_.size() < 2 * kPiece) {
            bool first = true;
            sheet.visit_in_order_locked(RangeBounds{}, [&](const Cell* c) {
                if (!first) *out_ += ',';
                first = false;
                cell(*c);
            });
            return;
        }
        std::vector<const Cell*> ordered;
        ordered.reserve(sheet.cells_.size());
        sheet.visit_in_order_locked(RangeBounds{}, [&](const Cell* c) { ordered.push_back(c); });
        std::vector<TextBuffer> written(parallel::piece_count(ordered.size(), kPiece));
        parallel::for_each_piece(
            ordered.size(),
            [&](std::size_t piece, std::size_t first, std::size_t last) {
                written[piece].reserve((last - first) * 80);
                DocumentWriter writer(written[piece]);
                for (std::size_t i = first; i < last; ++i) {
                    if (i > 0) *writer.out_ += ',';
                    writer.cell(*ordered[i]);
                }
            },
            kPiece);
        for (TextBuffer& piece : written) text_->chunks.push_back(std::move(piece));
        out_ = &text_->chunks.emplace_back();
    }

    // A cell is the bulk of the text: its fixed parts are written with one
    // bounds check, and the usual data type codes come ready-made.
    void cell(const Cell& cell) {
        ReadLock lock(cell.lock());
        char* p = out_->room(64);
        p = put(p, "{\"row\":");
        p = put_integer(p, cell.row_);
        p = put(p, ",\"column\":");
        p = put_integer(p, cell.column_);
        p = put(p, ",\"value\":");
        out_->commit(p);
        value(cell.value_);
        const CellExtra* extra = cell.extra_.get();
        if (extra && extra->formula) {
            *out_ += ",\"formula\":";
            append_json_string(*out_, *extra->formula);
        }
        if (cell.code_ == Cell::Code::other) {
            *out_ += ",\"data_type\":";
            append_json_string(*out_, extra->data_type);
        } else {
            *out_ += kDataTypeMembers[static_cast<std::size_t>(cell.code_)];
        }
        if (extra && extra->style_id) {
            *out_ += ",\"style_id\":";
            append_json_string(*out_, *extra->style_id);
        }
        if (extra && extra->hidden_value) {
            *out_ += ",\"hidden_value\":";
            append_json_string(*out_, *extra->hidden_value);
        }
        *out_ += '}';
    }

    // By Cell::Code, up to `other`.
    static constexpr std::string_view kDataTypeMembers[] = {
        ",\"data_type\":\"General\"", ",\"data_type\":\"s\"", ",\"data_type\":\"n\"",
        ",\"data_type\":\"b\"",       ",\"data_type\":\"d\"", ",\"data_type\":\"f\"",
    };

    void value(const CellValue& value) {
        switch (value.kind()) {
            case ValueKind::empty: *out_ += "null"; return;
            case ValueKind::text: append_json_string(*out_, value.as_text()); return;
            case ValueKind::number: real(value.as_number()); return;
            case ValueKind::integer: number(value.as_integer()); return;
            case ValueKind::boolean: *out_ += value.as_boolean() ? "true" : "false"; return;
            case ValueKind::datetime: {
                char* p = out_->room(kDateTimeMaxSize + 2);
                *p++ = '"';
                p = write_datetime(p, value.as_datetime(), 'T');
                *p++ = '"';
                out_->commit(p);
                return;
            }
        }
    }

    template <std::size_t N>
    static char* put(char* out, const char (&text)[N]) {
        std::memcpy(out, text, N - 1);
        return out + N - 1;
    }

    template <class Integer>
    static char* put_integer(char* out, Integer value) {
        return std::to_chars(out, out + 12, value).ptr;
    }

    void comment(const Comment& comment) {
        Comment::Snapshot fields = comment.snapshot();
        *out_ += "{\"row\":";
        number(fields.coordinate.row);
        *out_ += ",\"column\":";
        number(fields.coordinate.column);
        *out_ += ",\"author\":";
        append_json_string(*out_, fields.author);
        *out_ += ",\"text\":";
        append_json_string(*out_, fields.text);
        *out_ += '}';
    }

    // {"rows":{"4":{"row_num":4,"height":20.0,"hidden":true}}, written only
    // when there are entries; the default follows in the caller.
    template <class Map, class Fields>
    void dimensions(const Map& entries, const char* opening, const char* number_key, const char* size_key,
                    Fields fields) {
        if (entries.empty()) return;
        *out_ += opening;
        bool first = true;
        for (const auto& [key, entry] : entries) {
            if (!first) *out_ += ',';
            first = false;
            auto [position, size] = fields(entry);
            *out_ += '"';
            number(position);
            *out_ += "\":{";
            *out_ += number_key;
            number(position);
            *out_ += ',';
            *out_ += size_key;
            real(size);
            *out_ += ",\"hidden\":";
            *out_ += entry.hidden ? "true" : "false";
            *out_ += '}';
        }
        *out_ += "},";
    }

    template <class Items, class Write>
    void separated(const Items& items, Write write) {
        bool first = true;
        for (const auto& item : items) {
            if (!first) *out_ += ',';
            first = false;
            write(item);
        }
    }

    template <class Integer>
    void number(Integer value) {
        out_->commit(put_integer(out_->room(12), value));
    }

    void real(double value) { out_->commit(write_float_json(out_->room(kFloatJsonMaxSize), value)); }

    TextChunks* text_;  // the whole text; null in a writer of one piece
    TextBuffer* out_;   // the chunk being written
};

Result<TextChunks> Book::to_json() const {
    ReadLock lock(this->lock());
    TextChunks text;
    DocumentWriter(text).book(sheets_);
    return text;
}

}  // namespace tabrix
