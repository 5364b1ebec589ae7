#include "bindings/frame/gil.hpp"

#include <pthread.h>

#include <atomic>
#include <mutex>

#include "bindings/frame/ref.hpp"
#include "core/threads/change_gate.hpp"

namespace tabrix::py {
namespace {

// The id of the thread that handles signals. The interpreter makes the
// forking thread the main one in a child process; so does the fork hook.
std::atomic<unsigned long> signal_thread{0};

void after_fork_in_child() { signal_thread.store(PyThread_get_thread_ident(), std::memory_order_relaxed); }

// A change waits at the change gate with the interpreter lock let go, so that
// other threads run meanwhile and the walks out can come back to it.
void wait_at_change_gate() {
    // A record built without the lock is this thread's own, seen by no walk.
    // (PyGILState_Check says yes for every thread once a sub-interpreter
    // has been made.)
    if (PyThreadState_GetUnchecked() == nullptr) return;
    change_gate::Waiting waiting;
    while (change_gate::walks_are_out()) {
        PyThreadState* state = PyEval_SaveThread();
        change_gate::wait_for_walks();
        take_back_lock(state);
    }
}

}  // namespace

void take_back_lock(PyThreadState* state) {
    try {
        PyEval_RestoreThread(state);
    } catch (...) {  // only the forced unwind comes out of the interpreter
        thread_ending = true;
        throw;
    }
}

bool find_signal_thread() {
    static std::once_flag hook;
    std::call_once(hook, [] { pthread_atfork(nullptr, nullptr, after_fork_in_child); });
    Ref threading = Ref::steal(PyImport_ImportModule("threading"));
    Ref main = Ref::steal(threading ? PyObject_CallMethod(threading.get(), "main_thread", nullptr) : nullptr);
    Ref ident = Ref::steal(main ? PyObject_GetAttrString(main.get(), "ident") : nullptr);
    if (!ident) return false;
    const unsigned long id = PyLong_AsUnsignedLong(ident.get());
    if (PyErr_Occurred()) return false;
    signal_thread.store(id, std::memory_order_relaxed);
    return true;
}

void install_gate_wait() { change_gate::set_wait(wait_at_change_gate); }

bool handles_signals() { return PyThread_get_thread_ident() == signal_thread.load(std::memory_order_relaxed); }

}  // namespace tabrix::py
