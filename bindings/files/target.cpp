#include "bindings/files/target.hpp"

#include <cerrno>
#include <optional>
#include <string>

#include "bindings/frame/errors.hpp"
#include "bindings/frame/gil.hpp"
#include "bindings/frame/ref.hpp"
#include "bindings/frame/result.hpp"
#include "bindings/frame/text.hpp"
#include "core/files/in_place_file.hpp"
#include "core/files/replacing_file.hpp"
#include "core/files/spool.hpp"

namespace tabrix::py {
namespace {

bool is_path(PyObject* file) {
    return PyUnicode_Check(file) || PyBytes_Check(file) || PyObject_HasAttrString(file, "__fspath__");
}

// Runs `run` (returning false with an error set) and raises what it throws
// as write_to_file promises; `path` names the file in an OSError. Returns
// None, or null with the error set.
template <class Run>
PyObject* raising_errors(PyObject* path, Run run) {
    return guarded([&]() -> PyObject* { return run() ? none() : nullptr; }, static_cast<PyObject*>(nullptr),
                   WritingFile{path});
}

class MemorySink final : public ByteSink {
public:
    void write(std::string_view bytes) override { bytes_.append(bytes); }
    std::string take() { return std::move(bytes_); }

private:
    std::string bytes_;
};

// The writer's bytes, spooled while it walks the model; nullopt with the
// error pending after Ctrl-C.
std::optional<Spool> spooled(std::size_t items, const std::function<void(ByteSink&)>& write) {
    return walk_model(worth_watching(items), [&] {
        Spool spool;
        write(spool);
        return spool;
    });
}

PyObject* write_to_path(PyObject* file, std::size_t items, const std::function<void(ByteSink&)>& write) {
    Ref path = Ref::steal(PyOS_FSPath(file));
    PyObject* converted = nullptr;
    if (!path || !PyUnicode_FSConverter(path.get(), &converted)) return nullptr;
    Ref encoded = Ref::steal(converted);
    const std::string name(PyBytes_AS_STRING(converted), static_cast<std::size_t>(PyBytes_GET_SIZE(converted)));
    return raising_errors(file, [&] {
        if (!InPlaceFile::wanted(name)) {
            return walk_model(worth_watching(items), [&] {
                       ReplacingFile sink(name);
                       write(sink);
                       sink.commit();
                       return true;
                   })
                .has_value();
        }
        // A pipe may take its bytes slowly, or never: they are written after
        // the walk, on a watched thread that Ctrl-C stops.
        const std::optional<Spool> spool = spooled(items, write);
        return spool && interruptible(true, true, [&] {
                            InPlaceFile sink(name);
                            spool->replay([&](std::string_view chunk) { sink.write(chunk); });
                            sink.close();
                            return true;
                        }).has_value();
    });
}

// Hands bytes to a caller's file object: each chunk goes to file.write as a
// bytes object, the rest again after a short write.
class FileObject {
public:
    explicit FileObject(PyObject* file, PyObject* write) : file_(file), write_(write) {}

    // Whether the object is a raw stream, whose write() returns None when it
    // would block; -1 with the error set.
    int find_raw() {
        Ref io = Ref::steal(PyImport_ImportModule("io"));
        Ref raw_base = Ref::steal(io ? PyObject_GetAttrString(io.get(), "RawIOBase") : nullptr);
        if (!raw_base) return -1;
        const int raw = PyObject_IsInstance(file_, raw_base.get());
        raw_ = raw == 1;
        return raw;
    }

    bool write_all(std::string_view bytes) {
        while (!bytes.empty()) {
            Ref chunk = Ref::steal(PyBytes_FromStringAndSize(bytes.data(), static_cast<Py_ssize_t>(bytes.size())));
            Ref result = Ref::steal(chunk ? PyObject_CallOneArg(write_, chunk.get()) : nullptr);
            if (!result) return false;
            const std::optional<std::size_t> taken = taken_of(result.get(), bytes.size());
            if (!taken) return false;
            bytes.remove_prefix(*taken);
            written_ += *taken;
        }
        return !handles_signals() || PyErr_CheckSignals() == 0;
    }

private:
    // How many bytes a write() took by what it returned: None is all of them,
    // except from a raw stream, where it means none, for now.
    std::optional<std::size_t> taken_of(PyObject* result, std::size_t given) {
        if (result == Py_None) {
            if (!raw_) return given;
            Ref error = Ref::steal(Py_BuildValue("(isn)", EAGAIN, "write() of the raw file object would block",
                                                 static_cast<Py_ssize_t>(written_)));
            if (error) PyErr_SetObject(PyExc_BlockingIOError, error.get());
            return std::nullopt;
        }
        if (!PyLong_Check(result) || PyBool_Check(result)) {
            PyErr_Format(PyExc_TypeError, "write() of the file object should return an int or None, not %T", result);
            return std::nullopt;
        }
        const Py_ssize_t taken = PyLong_AsSsize_t(result);
        if (taken == -1 && PyErr_Occurred()) return std::nullopt;
        if (taken < 0 || static_cast<std::size_t>(taken) > given) {
            PyErr_Format(PyExc_ValueError, "write() of the file object reported %zd bytes written of %zu given", taken,
                         given);
            return std::nullopt;
        }
        if (taken == 0) {
            PyErr_SetString(PyExc_OSError, "write() of the file object took no bytes");
            return std::nullopt;
        }
        return static_cast<std::size_t>(taken);
    }

    PyObject* file_;
    PyObject* write_;
    bool raw_ = false;
    std::size_t written_ = 0;
};

// The file object gets the bytes once the walk is over: its write() runs
// Python code, which may change the book or wait for the thread that would.
PyObject* write_to_object(PyObject* file, PyObject* write_method, std::size_t items,
                          const std::function<void(ByteSink&)>& write) {
    FileObject target(file, write_method);
    if (target.find_raw() < 0) return nullptr;
    return raising_errors(nullptr, [&] {
        const std::optional<Spool> spool = spooled(items, write);
        if (!spool) return false;
        // A failure of the object comes out as it was raised.
        struct Failed {};
        try {
            spool->replay([&](std::string_view chunk) {
                if (!target.write_all(chunk)) throw Failed();
            });
        } catch (const Failed&) {
            return false;
        }
        return true;
    });
}

}  // namespace

PyObject* render_text(std::size_t items, const std::function<void(ByteSink&)>& write) {
    std::optional<std::string> bytes;
    Ref done = Ref::steal(raising_errors(nullptr, [&] {
        bytes = walk_model(worth_watching(items), [&] {
            MemorySink sink;
            write(sink);
            return sink.take();
        });
        return bytes.has_value();
    }));
    if (!done) return nullptr;
    return text_from_utf8(bytes->data(), bytes->size());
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
    return write_to_object(file, write_method.get(), items, write);
}

}  // namespace tabrix::py
