#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <shared_mutex>

namespace tabrix {

// A reader/writer lock in one 32-bit word (std::shared_mutex is 56 bytes and
// there is one lock per cell). Writers announce themselves so that a stream
// of readers cannot starve them. Not recursive: a thread never takes the same
// record's lock twice.
class RwLock {
public:
    void lock_shared() {
        std::uint32_t state = state_.load(std::memory_order_relaxed);
        for (;;) {
            if (state & (kWriter | kWriterWaiting)) {
                state_.wait(state, std::memory_order_relaxed);
                state = state_.load(std::memory_order_relaxed);
            } else if (state_.compare_exchange_weak(state, state + 1, std::memory_order_acquire,
                                                    std::memory_order_relaxed)) {
                return;
            }
        }
    }

    void unlock_shared() {
        std::uint32_t previous = state_.fetch_sub(1, std::memory_order_release);
        if ((previous & kReaders) == 1 && (previous & kWriterWaiting)) state_.notify_all();
    }

    void lock() {
        std::uint32_t state = state_.load(std::memory_order_relaxed);
        for (;;) {
            if ((state & ~kWriterWaiting) == 0) {
                if (state_.compare_exchange_weak(state, kWriter, std::memory_order_acquire,
                                                 std::memory_order_relaxed)) {
                    return;
                }
            } else if (!(state & kWriterWaiting)) {
                state_.compare_exchange_weak(state, state | kWriterWaiting, std::memory_order_relaxed);
            } else {
                state_.wait(state, std::memory_order_relaxed);
                state = state_.load(std::memory_order_relaxed);
            }
        }
    }

    void unlock() {
        state_.store(0, std::memory_order_release);
        state_.notify_all();
    }

private:
    static constexpr std::uint32_t kWriter = 1u << 31;
    static constexpr std::uint32_t kWriterWaiting = 1u << 30;
    static constexpr std::uint32_t kReaders = kWriterWaiting - 1;

    std::atomic<std::uint32_t> state_{0};
};

using ReadLock = std::shared_lock<RwLock>;
using WriteLock = std::unique_lock<RwLock>;

}  // namespace tabrix
