#pragma once

#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

namespace tabrix {

// How the core fails. A failure of what the caller gave (a pattern that does
// not compile, a reference with no row, a document or a pickle that does not
// read) is returned as a Result holding its message. A failure in the middle
// of work, where there is nothing to return, is thrown, and only as one of:
//
//   std::bad_alloc      memory ran out
//   std::system_error   the system refused a file, with its errno
//   Unwritable          the document holds what the file format cannot
//   WriteStopped        the caller asked the work to stop (Ctrl-C)
//
// Anything else that escapes is a broken invariant. The core never turns one
// failure into another; the bindings map each to a Python exception in one
// table (guarded() in bindings/frame/errors.hpp).

// A value or the message of a failure.
template <class T>
class Result {
public:
    Result(T value) : value_(std::move(value)) {}
    static Result failure(std::string message) {
        Result result;
        result.error_ = std::move(message);
        return result;
    }

    explicit operator bool() const { return value_.has_value(); }
    T& operator*() { return *value_; }
    const T& operator*() const { return *value_; }
    T* operator->() { return &*value_; }
    const std::string& error() const { return error_; }

private:
    Result() = default;
    std::optional<T> value_;
    std::string error_;
};

// The document holds something the file format cannot (a cell outside a
// spreadsheet's grid, ...), found before a byte is written.
struct Unwritable : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The caller asked the work to stop (Ctrl-C) before it was written in full.
struct WriteStopped : std::exception {
    const char* what() const noexcept override { return "the write was stopped"; }
};

}  // namespace tabrix
