#pragma once

namespace tabrix::py {

// At exit the interpreter ends a thread that asks for its lock back with
// pthread_exit, whose forced unwind runs our destructors without the lock.
// The frame that asked marks the thread first, and references still held
// on the way out are left to the dying interpreter, never dropped.
inline thread_local bool thread_ending __attribute__((tls_model("initial-exec"))) = false;

}  // namespace tabrix::py
