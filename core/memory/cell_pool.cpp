#include "core/memory/cell_pool.hpp"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <new>
#include <utility>

#include "core/structs/cell.hpp"
#include "core/threads/rw_lock.hpp"

namespace tabrix::cell_pool {
namespace {

static_assert(sizeof(Cell) == kBlockSize);
constexpr std::size_t kSlab = std::size_t{2} << 20;
// Never used blocks a batch takes at a time.
constexpr std::size_t kRun = 64;

// A one-word lock: allocation is a few instructions under it.
RwLock pool_lock;
FreeBlock* free_blocks = nullptr;
FreeBlock* last_free_block = nullptr;  // so that a chain is put back in one step
char* next_block = nullptr;
char* slab_end = nullptr;

void new_slab() {
    void* slab = std::malloc(kSlab);
    if (slab == nullptr) throw std::bad_alloc();
    next_block = static_cast<char*>(slab);
    slab_end = next_block + kSlab / kBlockSize * kBlockSize;
}

// Puts the chain first ... last of freed blocks before the others; the pool
// lock must be held.
void put_back(FreeBlock* first, FreeBlock* last) noexcept {
    last->next = free_blocks;
    if (free_blocks == nullptr) last_free_block = last;
    free_blocks = first;
}

}  // namespace

void* allocate() {
    std::lock_guard lock(pool_lock);
    if (free_blocks != nullptr) {
        void* block = std::exchange(free_blocks, free_blocks->next);
        if (free_blocks == nullptr) last_free_block = nullptr;
        // Freed blocks come back in any order: fetch the next one's line
        // while the caller fills this one.
        __builtin_prefetch(free_blocks, 1);
        return block;
    }
    if (next_block == slab_end) new_slab();
    return std::exchange(next_block, next_block + kBlockSize);
}

void release(void* block) noexcept {
    auto* freed = new (block) FreeBlock{nullptr};
    std::lock_guard lock(pool_lock);
    put_back(freed, freed);
}

// ---- Returns ----

// Kept in the order they come, so that records freed in the order they sit
// are handed out again in that order, which the cache's own prefetching
// follows.
void Returns::add(void* block) noexcept {
    auto* freed = new (block) FreeBlock{nullptr};
    if (last_ == nullptr) {
        first_ = freed;
    } else {
        last_->next = freed;
    }
    last_ = freed;
}

Returns::~Returns() {
    if (first_ == nullptr) return;
    std::lock_guard lock(pool_lock);
    put_back(first_, last_);
}

// ---- Batch ----

void Batch::refill() {
    std::lock_guard lock(pool_lock);
    if (free_blocks != nullptr) {
        taken_ = std::exchange(free_blocks, nullptr);
        taken_last_ = std::exchange(last_free_block, nullptr);
        return;
    }
    if (next_block == slab_end) new_slab();
    fresh_ = next_block;
    fresh_end_ = std::min(slab_end, fresh_ + kRun * kBlockSize);
    next_block = fresh_end_;
}

Batch::~Batch() {
    if (taken_ == nullptr && fresh_ == fresh_end_) return;
    std::lock_guard lock(pool_lock);
    if (taken_ != nullptr) put_back(taken_, taken_last_);
    // Fresh blocks left at the slab's front go back to it, still side by side.
    if (fresh_end_ == next_block) {
        next_block = fresh_;
        return;
    }
    for (; fresh_ != fresh_end_; fresh_ += kBlockSize) {
        auto* block = new (fresh_) FreeBlock{nullptr};
        put_back(block, block);
    }
}

}  // namespace tabrix::cell_pool
