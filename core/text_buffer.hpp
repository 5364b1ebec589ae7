#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>
#include <vector>

namespace tabrix {

// A growing output buffer for documents of tens of megabytes: appends are a
// bounds check and a copy, and growth lets realloc remap large blocks
// instead of copying them.
class TextBuffer {
public:
    TextBuffer() = default;
    TextBuffer(TextBuffer&& other) noexcept;
    TextBuffer& operator=(TextBuffer&& other) noexcept;
    TextBuffer(const TextBuffer&) = delete;
    TextBuffer& operator=(const TextBuffer&) = delete;
    ~TextBuffer();

    // Makes room for `more` bytes beyond the current end.
    void reserve(std::size_t more) {
        if (static_cast<std::size_t>(capacity_end_ - end_) < more) grow(more);
    }
    // Room for `most` bytes at the end; commit() then says how many were written.
    char* room(std::size_t most) {
        reserve(most);
        return end_;
    }
    void commit(char* new_end) { end_ = new_end; }

    void append(const char* data, std::size_t size) {
        reserve(size);
        std::memcpy(end_, data, size);
        end_ += size;
    }
    void append(std::string_view text) { append(text.data(), text.size()); }
    void push_back(char c) {
        reserve(1);
        *end_++ = c;
    }
    TextBuffer& operator+=(std::string_view text) {
        append(text);
        return *this;
    }
    TextBuffer& operator+=(char c) {
        push_back(c);
        return *this;
    }

    // Writers that copy UTF-8 text in report its bytes above 0x7F: the
    // widest one (a lead byte tells how far the characters reach) and how
    // many continuation bytes there were, so that a consumer knows the
    // character count and width without decoding.
    void note_non_ascii(unsigned char widest_byte, std::size_t continuation_bytes) {
        if (widest_byte > widest_byte_) widest_byte_ = widest_byte;
        continuation_bytes_ += continuation_bytes;
    }
    unsigned char widest_byte() const { return widest_byte_; }
    std::size_t continuation_bytes() const { return continuation_bytes_; }

    std::string_view view() const { return {begin_, static_cast<std::size_t>(end_ - begin_)}; }
    std::size_t size() const { return static_cast<std::size_t>(end_ - begin_); }

private:
    void grow(std::size_t more);

    char* begin_ = nullptr;
    char* end_ = nullptr;
    char* capacity_end_ = nullptr;
    unsigned char widest_byte_ = 0;
    std::size_t continuation_bytes_ = 0;
};

// A text made of buffers written one after the other (or side by side by
// several threads), in order.
struct TextChunks {
    std::vector<TextBuffer> chunks;

    std::size_t size() const;
    unsigned char widest_byte() const;
    std::size_t continuation_bytes() const;
};

}  // namespace tabrix
