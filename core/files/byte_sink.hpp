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

    virtual void write(std::string_view bytes) = 0;

    // Whether write() may wait for a thread that waits for a model lock (a
    // caller's object runs the caller's code): then it must be handed bytes
    // with no model lock held, the writer's walk paused (PieceOut does).
    virtual bool waits_on_model() const { return false; }
};

}  // namespace tabrix
