#include "core/cell_pool.hpp"

#include <cstdlib>
#include <mutex>
#include <new>
#include <utility>

#include "core/rw_lock.hpp"
#include "core/structs/cell.hpp"

namespace tabrix::cell_pool {
namespace {

constexpr std::size_t kBlock = sizeof(Cell);
constexpr std::size_t kSlab = std::size_t{2} << 20;

struct FreeBlock {
    FreeBlock* next;
};

// A one-word lock: allocation is a few instructions under it.
RwLock pool_lock;
FreeBlock* free_blocks = nullptr;
char* next_block = nullptr;
char* slab_end = nullptr;

void new_slab() {
    void* slab = std::malloc(kSlab);
    if (slab == nullptr) throw std::bad_alloc();
    next_block = static_cast<char*>(slab);
    slab_end = next_block + kSlab / kBlock * kBlock;
}

}  // namespace

void* allocate() {
    std::lock_guard lock(pool_lock);
    if (free_blocks != nullptr) {
        void* block = std::exchange(free_blocks, free_blocks->next);
        // Freed blocks come back in any order: fetch the next one's line
        // while the caller fills this one.
        __builtin_prefetch(free_blocks, 1);
        return block;
    }
    if (next_block == slab_end) new_slab();
    return std::exchange(next_block, next_block + kBlock);
}

void release(void* block) noexcept {
    std::lock_guard lock(pool_lock);
    free_blocks = new (block) FreeBlock{free_blocks};
}

}  // namespace tabrix::cell_pool
