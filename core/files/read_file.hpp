#pragma once

#include <string>

namespace tabrix {

// Reads the whole file at `path` into `out`; 0, or the errno of the failure.
int read_whole_file(const char* path, std::string& out);

}  // namespace tabrix
