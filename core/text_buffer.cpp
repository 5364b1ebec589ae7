#include "core/text_buffer.hpp"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <utility>

namespace tabrix {

TextBuffer::TextBuffer(TextBuffer&& other) noexcept
    : begin_(std::exchange(other.begin_, nullptr)),
      end_(std::exchange(other.end_, nullptr)),
      capacity_end_(std::exchange(other.capacity_end_, nullptr)),
      ascii_(std::exchange(other.ascii_, true)) {}

TextBuffer& TextBuffer::operator=(TextBuffer&& other) noexcept {
    std::swap(begin_, other.begin_);
    std::swap(end_, other.end_);
    std::swap(capacity_end_, other.capacity_end_);
    std::swap(ascii_, other.ascii_);
    return *this;
}

TextBuffer::~TextBuffer() { std::free(begin_); }

void TextBuffer::grow(std::size_t more) {
    const std::size_t size = this->size();
    const std::size_t capacity = std::max({size + more, 2 * static_cast<std::size_t>(capacity_end_ - begin_),
                                           std::size_t{4096}});
    // realloc moves large blocks by remapping pages, not by copying them.
    auto* grown = static_cast<char*>(std::realloc(begin_, capacity));
    if (grown == nullptr) throw std::bad_alloc();
    begin_ = grown;
    end_ = grown + size;
    capacity_end_ = grown + capacity;
}

}  // namespace tabrix
