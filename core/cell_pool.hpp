#pragma once

#include <cstddef>

namespace tabrix {

// Memory for cell records, which are the bulk of a sheet: fixed-size blocks
// carved from 2 MiB slabs, so a record costs its own 40 bytes with no
// allocator header, and records made one after the other sit side by side.
// Freed blocks are reused, never returned. Safe to call from any thread.
namespace cell_pool {

void* allocate();  // a block of sizeof(Cell) bytes
void release(void* block) noexcept;

}  // namespace cell_pool
}  // namespace tabrix
