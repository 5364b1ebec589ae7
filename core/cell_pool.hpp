#pragma once

#include <cstddef>

namespace tabrix {

// Memory for cell records, which are the bulk of a sheet: fixed-size blocks
// carved from 2 MiB slabs backed by huge pages, so a record costs its own
// 40 bytes (no allocator header) and a million of them fault in a few dozen
// pages instead of ten thousand. Freed blocks are reused, never returned.
// Safe to call from any thread.
namespace cell_pool {

void* allocate();  // a block of sizeof(Cell) bytes
void release(void* block) noexcept;

}  // namespace cell_pool
}  // namespace tabrix
