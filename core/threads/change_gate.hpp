#pragma once

#include <atomic>
#include <cstdint>
#include <utility>

namespace tabrix::change_gate {

// How a writer sees one moment of a book while other threads run.
//
// Every change to a record that anyone else can reach is made by a thread
// that holds the host's lock (the interpreter lock, for the bindings), and
// never lets go of it in the middle of a change. A walk of the model run
// while holding that lock therefore sees one moment. A long walk may instead
// let the host's lock go, if it is first let out through this gate, with the
// host's lock held: from then until it comes back, every change waits at the
// gate before it takes a model lock (ChangeLock passes it). A change that
// waits lets no new walk out, so changes are never starved; such a walk runs
// with the host's lock held instead.
//
// The gate is one for the process: a change to one book may wait for a walk
// of another, but a walk never waits for anything a change holds.

// A walk let out; it comes back when this is destroyed, on any thread.
class WalkOut {
public:
    WalkOut() = default;
    WalkOut(WalkOut&& other) noexcept : out_(std::exchange(other.out_, false)) {}
    WalkOut& operator=(WalkOut&& other) noexcept {
        std::swap(out_, other.out_);
        return *this;
    }
    ~WalkOut();

    explicit operator bool() const { return out_; }

private:
    friend WalkOut let_out();
    explicit WalkOut(bool out) : out_(out) {}

    bool out_ = false;
};

// With the host's lock held: lets a walk out, or gives an empty WalkOut when
// a change is waiting.
WalkOut let_out();

// How a thread that must wait at the gate does it: the host installs a wait
// that lets its own lock go meanwhile (see wait_for_walks).
using Wait = void (*)();

namespace detail {
inline std::atomic<std::uint32_t> walks_out{0};
inline std::atomic<Wait> host_wait{nullptr};
}  // namespace detail

inline void set_wait(Wait wait) { detail::host_wait.store(wait, std::memory_order_release); }

// Called before a model lock is taken for a change: returns at once unless
// a walk is out, and then waits as the host said.
inline void pass() {
    if (detail::walks_out.load(std::memory_order_acquire) == 0) return;
    if (const Wait wait = detail::host_wait.load(std::memory_order_acquire)) wait();
}

// For the host's wait: whether a walk is out, and waiting (with the host's
// lock let go) until none is. A change waiting is counted while a Waiting
// lives, so that no new walk goes out meanwhile.
bool walks_are_out();
void wait_for_walks();

class Waiting {
public:
    Waiting();
    ~Waiting();
    Waiting(const Waiting&) = delete;
    Waiting& operator=(const Waiting&) = delete;
};

// Around fork(): the forking thread holds the host's lock, so no walk goes
// out; the walks out are waited for, so that the child inherits none, and
// no model lock a walk holds.
void before_fork();
void in_child();

}  // namespace tabrix::change_gate
