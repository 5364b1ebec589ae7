#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace tabrix {

// Memory for many small blocks that go all together: carved one after
// another from chunks, with no header and no search, and given back only
// when the arena goes. Not for use by two threads at once.
class BlockArena {
public:
    BlockArena() = default;
    BlockArena(BlockArena&& other) noexcept
        : chunks_(std::move(other.chunks_)),
          next_(std::exchange(other.next_, nullptr)),
          end_(std::exchange(other.end_, nullptr)) {}
    BlockArena& operator=(BlockArena other) noexcept {
        std::swap(chunks_, other.chunks_);
        std::swap(next_, other.next_);
        std::swap(end_, other.end_);
        return *this;
    }

    // `bytes`, aligned for pointers and numbers of up to 8 bytes.
    void* allocate(std::size_t bytes) {
        bytes = (bytes + kAlign - 1) / kAlign * kAlign;
        if (bytes > static_cast<std::size_t>(end_ - next_)) add_chunk(bytes);
        return std::exchange(next_, next_ + bytes);
    }

private:
    // Below the allocator's threshold for mapping fresh pages: a chunk reuses
    // memory freed before, which is already mapped.
    static constexpr std::size_t kChunk = 64 * 1024;
    static constexpr std::size_t kAlign = 8;

    // Should the list of chunks fail to grow, the new chunk is freed with it.
    void add_chunk(std::size_t at_least) {
        const std::size_t size = std::max(kChunk, at_least);
        chunks_.push_back(std::make_unique_for_overwrite<char[]>(size));
        next_ = chunks_.back().get();
        end_ = next_ + size;
    }

    std::vector<std::unique_ptr<char[]>> chunks_;
    char* next_ = nullptr;
    char* end_ = nullptr;
};

}  // namespace tabrix
