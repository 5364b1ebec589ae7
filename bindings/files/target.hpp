#pragma once

#include <cstddef>
#include <functional>

#include "bindings/frame/python.hpp"
#include "core/files/byte_sink.hpp"

namespace tabrix::py {

// The `file` argument of the package's writers (write_json, write_csv, ...)
// and the one place that runs them.
//
// write_to_file(file, "write_csv", items, write) runs write(sink), which
// walks the model, as walk_model runs it (bindings/frame/gil.hpp): one moment
// of the book, and for long work (`items` >= parallel::kGrain) with the
// interpreter lock released and Ctrl-C watched. sink.write may be called
// from any thread, with model locks held. The bytes go:
//
//  - to a path (str, bytes or os.PathLike, as os.fspath takes it): a new
//    file next to it that replaces the path only once write returns
//    normally (ReplacingFile); on any failure the path is left as it was and
//    nothing is left behind. A path that names a descriptor, a pipe or a
//    device is written in place once the walk is over (InPlaceFile).
//  - to a binary file object (anything with a callable `write`): once the
//    walk is over, from a Spool, with the interpreter lock held: each chunk
//    goes to file.write as a bytes object, the rest again after a short
//    write. Ctrl-C is checked after each chunk.
//
// Returns None, or null with the error set:
//  - TypeError "<function>() takes a path or a binary file object, not
//    <type>" for anything else;
//  - an OSError subclass with errno and filename for the system's failures
//    at a path (IsADirectoryError, FileNotFoundError, PermissionError, ...);
//  - the file object's own exception, unchanged; BlockingIOError, with the
//    bytes written so far, when a raw stream would block; TypeError or
//    ValueError when its write() returns what no write returns;
//  - ValueError for a book no file of the format holds (Unwritable);
//  - KeyboardInterrupt and the like after Ctrl-C, MemoryError.
PyObject* write_to_file(PyObject* file, const char* function, std::size_t items,
                        const std::function<void(ByteSink&)>& write);

// Runs write(sink) as write_to_file does, into memory, and
// returns the bytes, which must be UTF-8, as a str; null with the error set.
PyObject* render_text(std::size_t items, const std::function<void(ByteSink&)>& write);

}  // namespace tabrix::py
