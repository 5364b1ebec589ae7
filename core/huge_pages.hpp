#pragma once

#include <cstddef>

namespace tabrix {

// Asks the kernel to back the not yet touched part of a large block with
// transparent huge pages: on these machines the first touch of each 4 KiB
// page is slow, and one 2 MiB page is faulted in for the price of a few.
// Blocks under a few huge pages are left alone.
void advise_huge_pages(void* start, std::size_t size);

}  // namespace tabrix
