#include "bindings/files/target.hpp"

#include <algorithm>
#include <cerrno>
#include <string>
#include <system_error>

#include "bindings/frame/errors.hpp"
#include "bindings/frame/gil.hpp"
#include "bindings/frame/ref.hpp"
#include "bindings/frame/text.hpp"
#include "bindings/frame/result.hpp"
#include "core/files/piece_out.hpp"
#include "core/files/replacing_file.hpp"

namespace tabrix::py {
namespace {

// The file object's error, fetched so that the lock can be released while
// the exception leaves the writer; it is raised again by write_to_file.
struct FileObjectFailed {};

class FileObjectSink final : public ByteSink {
public:
    explicit FileObjectSink(PyObject* write) : write_(write) {}

    // The thread state of the released lock, set once released.
    void attach(PyThreadState*& state) { state_ = &state; }

    bool waits_on_model() const override { return true; }

    void write(std::string_view bytes) override {
        take_back_lock(*state_);
        const bool written = write_all(bytes) && (!handles_signals() || PyErr_CheckSignals() == 0);
        if (!written) failure_ = Ref::steal(PyErr_GetRaisedException());
        *state_ = PyEval_SaveThread();
        if (!written) throw FileObjectFailed();
    }

    void raise_failure() { PyErr_SetRaisedException(failure_.release()); }

private:
    bool write_all(std::string_view bytes) {
        while (!bytes.empty()) {
            Ref chunk = Ref::steal(PyBytes_FromStringAndSize(bytes.data(), static_cast<Py_ssize_t>(bytes.size())));
            Ref result = Ref::steal(chunk ? PyObject_CallOneArg(write_, chunk.get()) : nullptr);
            if (!result) return false;
            // A raw file may take fewer bytes than it was given; anything
            // else returns the full count, or None.
            if (!PyLong_Check(result.get())) return true;
            const Py_ssize_t taken = PyLong_AsSsize_t(result.get());
            if (taken == -1 && PyErr_Occurred()) return false;
            if (taken <= 0) {
                PyErr_Format(PyExc_OSError, "write() of the file object took %zd bytes", taken);
                return false;
            }
            bytes.remove_prefix(std::min(bytes.size(), static_cast<std::size_t>(taken)));
        }
        return true;
    }

    PyObject* write_;
    PyThreadState** state_ = nullptr;
    Ref failure_;
};

bool is_path(PyObject* file) {
    return PyUnicode_Check(file) || PyBytes_Check(file) || PyObject_HasAttrString(file, "__fspath__");
}

// Runs `run` (returning false with an error set) and turns what it throws
// into the Python error that write_to_file promises; `path` names the file
// in an OSError. Returns None, or null with the error set.
template <class Run>
PyObject* raising_errors(PyObject* path, Run run) {
    return guarded(
        [&]() -> PyObject* {
            try {
                return run() ? none() : nullptr;
            } catch (const std::system_error& error) {
                errno = error.code().value();
                PyErr_SetFromErrnoWithFilenameObject(PyExc_OSError, path);
            } catch (const ModelChanged& error) {
                PyErr_SetString(PyExc_RuntimeError, error.what());
            } catch (const Unwritable& error) {
                PyErr_SetString(PyExc_ValueError, error.what());
            }
            return nullptr;
        },
        static_cast<PyObject*>(nullptr));
}

class MemorySink final : public ByteSink {
public:
    void write(std::string_view bytes) override { bytes_.append(bytes); }
    const std::string& bytes() const { return bytes_; }

private:
    std::string bytes_;
};

PyObject* write_to_path(PyObject* file, std::size_t items, const std::function<void(ByteSink&)>& write) {
    Ref path = Ref::steal(PyOS_FSPath(file));
    PyObject* converted = nullptr;
    if (!path || !PyUnicode_FSConverter(path.get(), &converted)) return nullptr;
    Ref encoded = Ref::steal(converted);
    std::string name(PyBytes_AS_STRING(converted), static_cast<std::size_t>(PyBytes_GET_SIZE(converted)));
    return raising_errors(file, [&] {
        return interruptible(true, worth_watching(items), [&] {
                   ReplacingFile sink(name);
                   write(sink);
                   sink.commit();
                   return true;
               })
            .has_value();
    });
}

PyObject* write_to_object(PyObject* write_method, const std::function<void(ByteSink&)>& write) {
    FileObjectSink sink(write_method);
    bool failed = false;
    PyObject* result = raising_errors(nullptr, [&] {
        return with_lock_released([&](PyThreadState*& state) {
            sink.attach(state);
            try {
                write(sink);
            } catch (const FileObjectFailed&) {
                failed = true;
            }
            return !failed;
        });
    });
    if (failed) sink.raise_failure();
    return result;
}

}  // namespace

PyObject* render_text(std::size_t items, const std::function<void(ByteSink&)>& write) {
    MemorySink sink;
    Ref done = Ref::steal(raising_errors(nullptr, [&] {
        return interruptible(true, worth_watching(items), [&] {
                   write(sink);
                   return true;
               })
            .has_value();
    }));
    if (!done) return nullptr;
    return text_from_utf8(sink.bytes().data(), sink.bytes().size());
}

PyObject* write_to_file(PyObject* file, const char* function, std::size_t items,
                        const std::function<void(ByteSink&)>& write) {
    if (is_path(file)) return write_to_path(file, items, write);
    PyObject* found = nullptr;
    if (PyObject_GetOptionalAttrString(file, "write", &found) < 0) return nullptr;
    Ref write_method = Ref::steal(found);
    if (!write_method || !PyCallable_Check(write_method.get())) {
        Ref type_name = Ref::steal(PyType_GetName(Py_TYPE(file)));
        if (!type_name) return nullptr;
        PyErr_Format(PyExc_TypeError, "%s() takes a path or a binary file object, not %U", function, type_name.get());
        return nullptr;
    }
    return write_to_object(write_method.get(), write);
}

}  // namespace tabrix::py
