#pragma once

#include <cstddef>
#include <new>

namespace tabrix {

// Memory for cell records, which are the bulk of a sheet: fixed-size blocks
// carved from 2 MiB slabs, so a record costs its own 40 bytes with no
// allocator header, and records made one after the other sit side by side.
// Freed blocks are reused, never returned. Safe to call from any thread.
namespace cell_pool {

inline constexpr std::size_t kBlockSize = 40;  // sizeof(Cell)

struct FreeBlock {
    FreeBlock* next;
};

void* allocate();  // a block of kBlockSize bytes
void release(void* block) noexcept;

// Blocks freed together, returned to the pool under one lock.
class Returns {
public:
    Returns() = default;
    Returns(const Returns&) = delete;
    Returns& operator=(const Returns&) = delete;
    ~Returns();

    void add(void* block) noexcept;

private:
    FreeBlock* first_ = nullptr;
    FreeBlock* last_ = nullptr;
};

// Blocks for many records made in a row, with no lock per record: the batch
// takes every freed block at once, or else a run of never used ones, and
// gives back what is left over when it ends.
class Batch {
public:
    Batch() = default;
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;
    ~Batch();

    void* allocate() {
        if (taken_ == nullptr && fresh_ == fresh_end_) refill();
        if (taken_ != nullptr) {
            FreeBlock* block = taken_;
            taken_ = block->next;
            // Freed blocks lie anywhere: fetch the next one's line while the
            // caller fills this one.
            __builtin_prefetch(taken_, 1);
            return block;
        }
        void* block = fresh_;
        fresh_ += kBlockSize;
        return block;
    }
    // Takes back a block of its own that went unused.
    void give_back(void* block) noexcept {
        taken_ = new (block) FreeBlock{taken_};
        if (taken_->next == nullptr) taken_last_ = taken_;
    }

private:
    void refill();

    FreeBlock* taken_ = nullptr;  // freed blocks, taken from the pool's list
    FreeBlock* taken_last_ = nullptr;
    char* fresh_ = nullptr;       // then never used ones, side by side
    char* fresh_end_ = nullptr;
};

}  // namespace cell_pool
}  // namespace tabrix
