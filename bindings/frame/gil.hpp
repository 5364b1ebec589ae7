#pragma once

#include <exception>
#include <optional>
#include <utility>

#include "bindings/frame/python.hpp"

namespace tabrix::py {

// Runs `work` with the interpreter lock released and returns its result. It
// must not touch interpreter objects; an exception it throws is rethrown
// once the lock is held again.
template <class Work>
auto without_interpreter_lock(Work work) {
    std::optional<decltype(work())> result;
    std::exception_ptr failure;
    Py_BEGIN_ALLOW_THREADS
    try {
        result.emplace(work());
    } catch (...) {
        failure = std::current_exception();
    }
    Py_END_ALLOW_THREADS
    if (failure) std::rethrow_exception(failure);
    return std::move(*result);
}

}  // namespace tabrix::py
