#pragma once

#include <chrono>
#include <cstddef>
#include <exception>
#include <optional>
#include <utility>

#include "bindings/frame/python.hpp"
#include "bindings/frame/thread_end.hpp"
#include "core/threads/change_gate.hpp"
#include "core/threads/parallel.hpp"
#include "core/threads/watched.hpp"

namespace tabrix::py {

// Takes the interpreter lock back. At exit the interpreter ends the thread
// here with a forced unwind, which must pass through every frame above
// (no noexcept, no catch that keeps it).
void take_back_lock(PyThreadState* state);

// Whether signal handlers run on this thread: the main thread only, as
// found when the module is made by find_signal_thread.
bool find_signal_thread();

// Makes a change that meets a walk out of the change gate wait for it with
// the interpreter lock let go (core/threads/change_gate.hpp).
void install_gate_wait();
bool handles_signals();

// How often a watched call looks for signals: Ctrl-C takes effect within it.
inline constexpr std::chrono::milliseconds kSignalSlice{20};

// Runs work(state) with the interpreter lock released, where `state` is the
// thread state to take it back with in between (and to release again).
template <class Work>
auto with_lock_released(Work work) {
    std::optional<decltype(work(std::declval<PyThreadState*&>()))> result;
    std::exception_ptr failure;
    PyThreadState* state = PyEval_SaveThread();
    try {
        result.emplace(work(state));
    } catch (...) {
        if (thread_ending) throw;  // the forced unwind must pass
        failure = std::current_exception();
    }
    take_back_lock(state);
    if (failure) std::rethrow_exception(failure);
    return std::move(*result);
}

// Runs `work` with the interpreter lock released and returns its result. It
// must not touch interpreter objects; an exception it throws is rethrown
// once the lock is held again.
template <class Work>
auto without_interpreter_lock(Work work) {
    return with_lock_released([&](PyThreadState*&) { return work(); });
}

// Work over as many items as the pool takes at once is long enough to be
// worth watching for Ctrl-C; shorter work never pays for a thread.
inline bool worth_watching(std::size_t items) { return items >= parallel::kGrain; }

// Runs long `work` so that Ctrl-C stops it. On the thread that handles
// signals the work runs on a thread of its own while this one waits in short
// slices and checks for signals (taking the interpreter lock back for that
// when `release` is set); a signal handler that raises stops the work, which
// gives back all it holds before the error comes out. Returns nullopt with
// that error pending. Elsewhere, and for short work, the work runs here.
template <class Work>
auto interruptible(bool release, bool long_work, Work work) -> std::optional<decltype(work())> {
    if (!long_work || !handles_signals()) {
        if (release) return without_interpreter_lock(work);
        return work();
    }
    if (!release) return parallel::run_watched(work, [] { return PyErr_CheckSignals() == 0; }, kSignalSlice);
    return with_lock_released([&](PyThreadState*& state) {
        return parallel::run_watched(
            work,
            [&] {
                take_back_lock(state);
                const bool keep_going = PyErr_CheckSignals() == 0;
                state = PyEval_SaveThread();
                return keep_going;
            },
            kSignalSlice);
    });
}

// Runs `walk`, which reads the model through a walk of it and touches no
// interpreter object, so that it sees one moment of the model. Long work is
// let out through the change gate (core/threads/change_gate.hpp) and runs with the
// interpreter lock released and Ctrl-C watched, as `interruptible` runs it;
// changes wait meanwhile. Short work, or work while a change already waits,
// runs here with the lock held throughout, so that no Python code runs until
// it ends. Returns nullopt with the error pending after Ctrl-C.
template <class Walk>
auto walk_model(bool long_work, Walk walk) -> std::optional<decltype(walk())> {
    if (long_work) {
        if (change_gate::WalkOut out = change_gate::let_out()) {
            return interruptible(true, true, [&] {
                // Back through the gate before the interpreter lock is taken.
                const change_gate::WalkOut back = std::move(out);
                return walk();
            });
        }
    }
    return walk();
}

}  // namespace tabrix::py
