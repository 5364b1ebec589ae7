#pragma once

#include <atomic>
#include <cstdint>

namespace tabrix::edit_count {

// How many changes the model has had in this process, all records together:
// a reader that lets go of its locks in the middle of a walk of a document
// (document_walk.hpp) tells by it whether anything changed meanwhile. Each
// change is counted after it is made and before the lock it was made under
// is let go (see ChangeLock), so whoever sees a change sees its count too,
// and a count read before a walk covers every change the walk sees as made.
inline std::atomic<std::uint64_t> changes{0};

inline void count_change() { changes.fetch_add(1, std::memory_order_release); }
inline std::uint64_t seen() { return changes.load(std::memory_order_acquire); }

}  // namespace tabrix::edit_count
