#pragma once

#include <string_view>

namespace tabrix {

// Where a file writer's bytes go: a file at a path, a caller's file object,
// memory. Writers format and compress on their own threads and hand the
// bytes over in order, in pieces of any size; a sink reports a failure by
// throwing, and the writer lets the exception through.
class ByteSink {
public:
    ByteSink() = default;
    ByteSink(const ByteSink&) = delete;
    ByteSink& operator=(const ByteSink&) = delete;
    virtual ~ByteSink() = default;

    // Called with model locks held: it must never wait for the host (a
    // caller's file object gets its bytes after the walk, from a spool).
    virtual void write(std::string_view bytes) = 0;
};

}  // namespace tabrix
