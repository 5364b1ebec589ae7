#pragma once

#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>

#include "core/threads/parallel.hpp"

namespace tabrix::parallel {

// Runs work() on a thread of its own while the calling thread watches it,
// calling keep_going() every `slice` until the work is done. When keep_going
// returns false the work is asked to stop (the pool skips the pieces it has
// not begun), the watcher waits until the work has given back everything it
// holds, and the result is nullopt. An exception of the work is rethrown.
//
// The watcher may also leave by an exception of keep_going, including the
// forced unwind that ends a thread: the work is then stopped and waited for
// on the way out, so nothing it still uses goes away under it.
template <class Work, class KeepGoing>
auto run_watched(Work work, KeepGoing keep_going, std::chrono::milliseconds slice)
    -> std::optional<std::invoke_result_t<Work&>> {
    using Value = std::invoke_result_t<Work&>;
    struct State {
        std::mutex mutex;
        std::condition_variable finished;
        bool done = false;
        std::atomic<bool> stop{false};
        std::optional<Value> result;
        std::exception_ptr failure;
    } state;

    std::thread runner([&] {
        {
            StopScope scope(state.stop);
            try {
                state.result.emplace(work());
            } catch (...) {
                state.failure = std::current_exception();
            }
        }
        std::lock_guard lock(state.mutex);
        state.done = true;
        state.finished.notify_one();
    });
    // Stops and joins the runner however the watcher leaves.
    struct Join {
        State& state;
        std::thread& runner;
        ~Join() {
            state.stop.store(true, std::memory_order_relaxed);
            runner.join();
        }
    } join{state, runner};

    for (;;) {
        {
            std::unique_lock lock(state.mutex);
            if (state.finished.wait_for(lock, slice, [&] { return state.done; })) break;
        }
        if (!keep_going()) return std::nullopt;
    }
    if (state.failure) std::rethrow_exception(state.failure);
    return std::move(state.result);
}

}  // namespace tabrix::parallel
