#pragma once

#include <cstddef>

namespace tabrix {

// Large memory is fresh from the system on every call, and the first touch
// of each small page costs more than filling it: asks for huge pages for
// the part of [data, data + size) that they can cover. Only advice: where
// the system has none, small pages serve.
void prefer_huge_pages(void* data, std::size_t size);

}  // namespace tabrix
