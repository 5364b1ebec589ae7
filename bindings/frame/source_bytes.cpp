/*
 * Loads a file's whole contents into file_: take_file turns the path into filesystem bytes, and
 * read_file opens the file without the interpreter lock, reads it through interruptible, and maps
 * a failure to MemoryError or OSError before pointing the view at the bytes.
 */
#include "bindings/frame/source_bytes.hpp"

#include <cerrno>
#include <optional>

#include "bindings/frame/errors.hpp"
#include "bindings/frame/gil.hpp"
#include "core/files/read_file.hpp"

namespace tabrix::py {

bool SourceBytes::take_file(PyObject* path) {
    PyObject* encoded = nullptr;
    if (PyUnicode_FSConverter(path, &encoded) == 0) return false;
    const Ref owned = Ref::steal(encoded);
    const char* name = PyBytes_AS_STRING(encoded);
    return guarded([&] { return read_file(name, path); }, false);
}

bool SourceBytes::read_file(const char* name, PyObject* path) {
    std::optional<FileReader> file;
    int error = without_interpreter_lock([&] { return file.emplace(name).error(); });
    if (error == 0) {
        const std::optional<int> read =
            interruptible(true, file->may_take_long(), [&] { return file->read_all(file_); });
        // Nullopt means Ctrl-C stopped the read and its error is already set.
        if (!read) return false;
        error = *read;
    }
    if (error == ENOMEM) {
        PyErr_NoMemory();
        return false;
    }
    if (error != 0) {
        raise_os_error(error, path);
        return false;
    }
    view_ = file_;
    return true;
}

}  // namespace tabrix::py
