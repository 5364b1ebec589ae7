#pragma once

#include <stdexcept>
#include <string>

namespace tabrix::xlsx {

// A file that does not read as a workbook: thrown where the fault is found,
// caught once at the reader's entry and returned as its failure. The message
// names the part and, for XML, the byte offset in it.
struct Unreadable : std::runtime_error {
    using std::runtime_error::runtime_error;
};

[[noreturn]] inline void unreadable(const std::string& message) { throw Unreadable(message); }

}  // namespace tabrix::xlsx
