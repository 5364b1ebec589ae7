#pragma once

#include <cstddef>
#include <functional>

#include "bindings/frame/python.hpp"
#include "core/files/byte_sink.hpp"

namespace tabrix::py {

// The `file` argument of the package's writers (write_json, write_csv, ...)
// and the one place that runs them.
//
// write_to_file(file, "write_csv", items, write) runs write(sink) with the
// interpreter lock released and hands `sink` the bytes' destination:
//
//  - a path (str, bytes or os.PathLike, as os.fspath takes it): a new file
//    next to it that replaces the path only once write returns normally; on
//    any failure the path is left as it was and nothing is left behind.
//    sink.write may be called from any thread, with model locks held. Ctrl-C
//    stops long work (`items` >= parallel::kGrain) at the next PieceOut rest.
//  - a binary file object (anything with a callable `write`): each
//    sink.write takes the interpreter lock back and calls file.write with a
//    bytes object, writing the rest again after a short write. It must be
//    called on the thread that called write_to_file, with no model lock
//    held: sink.waits_on_model() is true, and a PieceOut over the walk
//    pauses it for the call. Ctrl-C is checked after each call.
//
// Returns None, or null with the error set:
//  - TypeError "<function>() takes a path or a binary file object, not
//    <type>" for anything else;
//  - an OSError subclass with errno and filename for the system's failures
//    at a path (IsADirectoryError, FileNotFoundError, PermissionError, ...);
//  - the file object's own exception, unchanged;
//  - RuntimeError when the model changed while a file object was written
//    (ModelChanged): the object then holds the first part of a document;
//  - KeyboardInterrupt and the like after Ctrl-C, MemoryError.
PyObject* write_to_file(PyObject* file, const char* function, std::size_t items,
                        const std::function<void(ByteSink&)>& write);

// Runs write(sink) as write_to_file does for a path, into memory, and
// returns the bytes, which must be UTF-8, as a str; null with the error set.
PyObject* render_text(std::size_t items, const std::function<void(ByteSink&)>& write);

}  // namespace tabrix::py
