#include "core/threads/change_gate.hpp"

#include "core/threads/parallel.hpp"

namespace tabrix::change_gate {
namespace {

std::atomic<std::uint32_t> changes_waiting{0};

}  // namespace

WalkOut::~WalkOut() {
    if (out_ && detail::walks_out.fetch_sub(1, std::memory_order_acq_rel) == 1) detail::walks_out.notify_all();
}

WalkOut let_out() {
    if (changes_waiting.load(std::memory_order_acquire) != 0) return WalkOut(false);
    // A fork waits for the walks out, so its hook must be in place first.
    parallel::watch_forks();
    detail::walks_out.fetch_add(1, std::memory_order_acq_rel);
    return WalkOut(true);
}

bool walks_are_out() { return detail::walks_out.load(std::memory_order_acquire) != 0; }

void wait_for_walks() {
    for (std::uint32_t out = detail::walks_out.load(std::memory_order_acquire); out != 0;
         out = detail::walks_out.load(std::memory_order_acquire)) {
        detail::walks_out.wait(out, std::memory_order_acquire);
    }
}

Waiting::Waiting() { changes_waiting.fetch_add(1, std::memory_order_acq_rel); }
Waiting::~Waiting() { changes_waiting.fetch_sub(1, std::memory_order_acq_rel); }

void before_fork() { wait_for_walks(); }

// The threads that waited do not exist in the child.
void in_child() { changes_waiting.store(0, std::memory_order_relaxed); }

}  // namespace tabrix::change_gate
