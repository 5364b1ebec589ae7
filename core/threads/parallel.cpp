#include "core/threads/parallel.hpp"

#include <pthread.h>

#include <mutex>
#include <new>
#include <optional>
#include <utility>

#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/task_arena.h>

#include "core/threads/change_gate.hpp"
#include "core/threads/rw_lock.hpp"

namespace tabrix::parallel {
namespace {

// Shared by uses of the pool, taken exclusively across a fork. Our own lock
// word, not a pthread lock: the child unlocks it from a thread with another id.
RwLock fork_guard;
std::mutex handle_mutex;
std::optional<tbb::task_scheduler_handle> handle;
std::once_flag fork_hooks;

void before_fork() {
    // First, while the walks out may still take the pool to finish.
    change_gate::before_fork();
    fork_guard.lock();
    std::lock_guard lock(handle_mutex);
    if (handle) {
        tbb::finalize(*handle, std::nothrow);
        handle.reset();
    }
}

void after_fork_in_parent() { fork_guard.unlock(); }

void after_fork_in_child() {
    change_gate::in_child();
    fork_guard.unlock();
}

thread_local const std::atomic<bool>* current_stop = nullptr;

}  // namespace

void watch_forks() {
    std::call_once(fork_hooks, [] { pthread_atfork(before_fork, after_fork_in_parent, after_fork_in_child); });
}

PoolUse::PoolUse() {
    watch_forks();
    fork_guard.lock_shared();
    std::lock_guard lock(handle_mutex);
    if (!handle) handle.emplace(tbb::attach{});
}

PoolUse::~PoolUse() { fork_guard.unlock_shared(); }

std::size_t worker_count() { return static_cast<std::size_t>(tbb::this_task_arena::max_concurrency()); }

const std::atomic<bool>* stop_request() { return current_stop; }

StopScope::StopScope(const std::atomic<bool>& stop) : outer_(std::exchange(current_stop, &stop)) {}

StopScope::~StopScope() { current_stop = outer_; }

}  // namespace tabrix::parallel
