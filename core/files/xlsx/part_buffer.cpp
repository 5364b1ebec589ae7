/*
 * Owns one part's bytes, held either in new[] memory or in an anonymous private mapping, and
 * records which, so release() frees them the matching way.
 */
#include "core/files/xlsx/part_buffer.hpp"

#include <sys/mman.h>

#include <new>
#include <utility>

namespace tabrix::xlsx {
namespace {

// Below this, the allocator's own memory serves.
constexpr std::size_t kMappedSize = std::size_t{4} << 20;

}  // namespace

PartBuffer::PartBuffer(std::size_t size) : size_(size) {
    if (size == 0) return;
    if (size < kMappedSize) {
        data_ = new char[size];
        return;
    }
    void* memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) throw std::bad_alloc();
    // The huge-page request is advice only: its result is ignored, and the mapping serves either
    // way.
    madvise(memory, size, MADV_HUGEPAGE);
    data_ = static_cast<char*>(memory);
    mapped_ = true;
}

// The moved-from buffer is left null, empty and unmapped, so its destructor frees nothing.
PartBuffer::PartBuffer(PartBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)),
      mapped_(std::exchange(other.mapped_, false)) {}

PartBuffer& PartBuffer::operator=(PartBuffer&& other) noexcept {
    // Guards against self-move, where release() would free the very memory about to be kept.
    if (this != &other) {
        release();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        mapped_ = std::exchange(other.mapped_, false);
    }
    return *this;
}

PartBuffer::~PartBuffer() { release(); }

void PartBuffer::release() noexcept {
    if (mapped_) {
        munmap(data_, size_);
    } else {
        delete[] data_;
    }
    data_ = nullptr;
}

}  // namespace tabrix::xlsx
