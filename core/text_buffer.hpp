#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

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

    // Writers that copy text in say when it holds bytes above 0x7F, so that
    // a consumer can skip decoding a text that is all ASCII.
    void mark_not_ascii() { ascii_ = false; }
    bool is_ascii() const { return ascii_; }

    std::string_view view() const { return {begin_, static_cast<std::size_t>(end_ - begin_)}; }
    std::size_t size() const { return static_cast<std::size_t>(end_ - begin_); }

private:
    void grow(std::size_t more);

    char* begin_ = nullptr;
    char* end_ = nullptr;
    char* capacity_end_ = nullptr;
    bool ascii_ = true;
};

}  // namespace tabrix
