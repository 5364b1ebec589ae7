#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "core/files/byte_sink.hpp"
#include "core/structs/document_walk.hpp"

namespace tabrix {

// The document text: compact JSON, cells by row then column. It is written
// straight into memory of the caller's: measured first, so that pieces of it
// can be written side by side at their places, or in one pass into memory
// that grows (TextRoom below).
struct JsonLayout {
    std::size_t length = 0;           // in characters
    char32_t widest = 0;              // the widest character
    std::vector<std::size_t> pieces;  // the characters of each piece of cells, sheet after sheet
};

// Measures the text of the document a walk reads.
JsonLayout measure_json(const Book::Walk& walk);

// Writes the text measured over the same walk at `out`, in code units of
// `unit_size` bytes (1, 2 or 4, wide enough for layout.widest), never past
// layout.length of them. False when the text written is not the one
// measured, which the walk's locks rule out.
bool write_json(const Book::Walk& walk, const JsonLayout& layout, void* out, std::size_t unit_size);

// Memory that a text is written into in one pass, which its owner grows,
// or makes of wider code units, when the writer asks: the text then needs no
// pass that measures it first.
class TextRoom {
public:
    void* units() const { return units_; }
    std::size_t capacity() const { return capacity_; }   // in code units
    std::size_t unit_size() const { return unit_size_; }  // 1, 2 or 4 bytes
    char32_t widest() const { return widest_; }           // the widest character a unit may hold

    // Room for `more` code units past the first `used`, for characters up to
    // `widest`; the units written so far are kept, widened if need be. False
    // when it cannot be had.
    virtual bool make_room(std::size_t used, std::size_t more, char32_t widest) = 0;

protected:
    ~TextRoom() = default;
    void set(void* units, std::size_t capacity, std::size_t unit_size, char32_t widest) {
        units_ = units;
        capacity_ = capacity;
        unit_size_ = unit_size;
        widest_ = widest;
    }

private:
    void* units_ = nullptr;
    std::size_t capacity_ = 0;
    std::size_t unit_size_ = 1;
    char32_t widest_ = 0x7F;
};

// Writes the text of the document a walk reads into `room`, in one pass on
// this thread, and returns its length in code units; nullopt when room could
// not be made. Room is made with the walk's locks held: making it must not
// wait for anything a change holds.
std::optional<std::size_t> write_json_in_one_pass(const Book::Walk& walk, TextRoom& room);

// Writes the same text as UTF-8 bytes to `sink`, in pieces: the whole text
// is never held at once.
void write_json(const Book::Walk& walk, ByteSink& sink);

}  // namespace tabrix
