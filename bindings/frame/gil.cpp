#include "bindings/frame/gil.hpp"

#include <pthread.h>

#include <atomic>
#include <mutex>

#include "bindings/frame/ref.hpp"

namespace tabrix::py {
namespace {

// The id of the thread that handles signals. The interpreter makes the
// forking thread the main one in a child process; so does the fork hook.
std::atomic<unsigned long> signal_thread{0};

void after_fork_in_child() { signal_thread.store(PyThread_get_thread_ident(), std::memory_order_relaxed); }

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

bool handles_signals() { return PyThread_get_thread_ident() == signal_thread.load(std::memory_order_relaxed); }

}  // namespace tabrix::py
