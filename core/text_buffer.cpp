/*
 * Defines the out-of-line parts of TextBuffer (its moves, its release and its growth) and the
 * totals of TextChunks, which add up the sizes and continuation bytes of the chunks and take the
 * largest widest byte among them.
 */
#include "core/text_buffer.hpp"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <utility>

namespace tabrix {

// The moved-from buffer is left with null pointers: freeing it does nothing, and its first append
// grows from nothing.
TextBuffer::TextBuffer(TextBuffer&& other) noexcept
    : begin_(std::exchange(other.begin_, nullptr)),
      end_(std::exchange(other.end_, nullptr)),
      capacity_end_(std::exchange(other.capacity_end_, nullptr)),
      widest_byte_(std::exchange(other.widest_byte_, 0)),
      continuation_bytes_(std::exchange(other.continuation_bytes_, 0)) {}

TextBuffer& TextBuffer::operator=(TextBuffer&& other) noexcept {
    std::swap(begin_, other.begin_);
    std::swap(end_, other.end_);
    std::swap(capacity_end_, other.capacity_end_);
    std::swap(widest_byte_, other.widest_byte_);
    std::swap(continuation_bytes_, other.continuation_bytes_);
    return *this;
}

TextBuffer::~TextBuffer() { std::free(begin_); }

void TextBuffer::grow(std::size_t more) {
    const std::size_t size = this->size();
    // The new capacity is the largest of the need, double the old capacity and 4096 bytes: adding
    // 10 bytes to a full 5000-byte buffer gives 10000, so repeated appends grow geometrically.
    const std::size_t capacity = std::max({size + more, 2 * static_cast<std::size_t>(capacity_end_ - begin_),
                                           std::size_t{4096}});
    // realloc moves large blocks by remapping pages, not by copying them.
    auto* grown = static_cast<char*>(std::realloc(begin_, capacity));
    // A failed realloc keeps the old block, so the buffer is unchanged when bad_alloc is thrown.
    if (grown == nullptr) throw std::bad_alloc();
    begin_ = grown;
    end_ = grown + size;
    capacity_end_ = grown + capacity;
}

std::size_t TextChunks::size() const {
    std::size_t total = 0;
    for (const TextBuffer& chunk : chunks) total += chunk.size();
    return total;
}

unsigned char TextChunks::widest_byte() const {
    unsigned char widest = 0;
    for (const TextBuffer& chunk : chunks) widest = std::max(widest, chunk.widest_byte());
    return widest;
}

std::size_t TextChunks::continuation_bytes() const {
    std::size_t total = 0;
    for (const TextBuffer& chunk : chunks) total += chunk.continuation_bytes();
    return total;
}

}  // namespace tabrix
