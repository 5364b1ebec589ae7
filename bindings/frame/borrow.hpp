/*
 * Guards an object against conflicting use within a call: a Borrow keeps one shared or exclusive
 * hold on an atomic counter from acquire until release or destruction. Shared holds count up while
 * the counter is not negative, and an exclusive hold swaps 0 for -1.
 */
#pragma once

#include <atomic>
#include <cstdint>

#include "bindings/frame/python.hpp"

namespace tabrix::py {

// The per-object borrow counter: n > 0 shared borrows, -1 one exclusive.
using BorrowCounter = std::atomic<std::intptr_t>;

enum class Access { shared, exclusive };

// Holds one borrow of an object's counter for the length of a call.
class Borrow {
public:
    Borrow() = default;
    Borrow(const Borrow&) = delete;
    Borrow& operator=(const Borrow&) = delete;
    // The moved-from Borrow releases nothing, so each hold is given back once.
    Borrow(Borrow&& other) noexcept : counter_(other.counter_), access_(other.access_) { other.counter_ = nullptr; }
    ~Borrow() { release(); }

    // Raises RuntimeError and returns false on a conflicting borrow.
    bool acquire(BorrowCounter& counter, Access access) {
        std::intptr_t seen = counter.load(std::memory_order_relaxed);
        if (access == Access::shared) {
            do {
                if (seen < 0) {
                    PyErr_SetString(PyExc_RuntimeError, "Already mutably borrowed");
                    return false;
                }
            } while (!counter.compare_exchange_weak(seen, seen + 1, std::memory_order_acquire));
        } else {
            // Only an unheld counter (0) can go exclusive: with two shared holders it reads 2, and
            // under another exclusive hold it reads -1, so the exchange fails.
            seen = 0;
            if (!counter.compare_exchange_strong(seen, -1, std::memory_order_acquire)) {
                PyErr_SetString(PyExc_RuntimeError, "Already borrowed");
                return false;
            }
        }
        counter_ = &counter;
        access_ = access;
        return true;
    }

    void release() {
        if (counter_ == nullptr) return;
        if (access_ == Access::shared) {
            counter_->fetch_sub(1, std::memory_order_release);
        } else {
            counter_->store(0, std::memory_order_release);
        }
        counter_ = nullptr;
    }

private:
    BorrowCounter* counter_ = nullptr;
    Access access_ = Access::shared;
};

}  // namespace tabrix::py
