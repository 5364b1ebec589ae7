#pragma once

#include <string>
#include <string_view>

#include "bindings/frame/ref.hpp"

namespace tabrix::py {

// The bytes a book is read from, and whatever keeps them alive: a str, a
// buffer, or the contents of a file.
class SourceBytes {
public:
    SourceBytes() = default;
    SourceBytes(const SourceBytes&) = delete;
    SourceBytes& operator=(const SourceBytes&) = delete;
    ~SourceBytes() {
        if (buffer_.obj != nullptr) PyBuffer_Release(&buffer_);
    }

    std::string_view view() const { return view_; }

    // Skips UTF-8's byte-order mark, which json.loads skips in bytes (and
    // refuses in a str).
    void skip_byte_order_mark() {
        constexpr std::string_view kMark = "\xEF\xBB\xBF";
        if (view_.starts_with(kMark)) view_.remove_prefix(kMark.size());
    }

    // A str (its UTF-8 text) or any object with a contiguous buffer.
    bool take_text(Ref object) {
        if (PyUnicode_Check(object.get())) {
            Py_ssize_t size = 0;
            const char* text = PyUnicode_AsUTF8AndSize(object.get(), &size);
            if (text == nullptr) return false;
            view_ = {text, static_cast<std::size_t>(size)};
        } else {
            if (PyObject_GetBuffer(object.get(), &buffer_, PyBUF_SIMPLE) < 0) return false;
            view_ = {static_cast<const char*>(buffer_.buf), static_cast<std::size_t>(buffer_.len)};
        }
        owner_ = std::move(object);
        return true;
    }

    // The contents of the file at `path`, read with the interpreter lock let
    // go; a long read stops at Ctrl-C.
    bool take_file(PyObject* path);

    // What is neither text nor bytes: an os.PathLike names a file to read;
    // an object with `read` is a file object, whose read() result goes to
    // `take` (which checks its kind). For anything else `refuse()` sets the
    // caller's TypeError. False after any error.
    template <class Take, class Refuse>
    bool take_path_or_file(PyObject* source, Take take, Refuse refuse) {
        const int path = PyObject_HasAttrStringWithError(source, "__fspath__");
        if (path != 0) return path > 0 && take_file(source);
        PyObject* found = nullptr;
        if (PyObject_GetOptionalAttrString(source, "read", &found) < 0) return false;
        const Ref read = Ref::steal(found);
        if (!read) {
            refuse();
            return false;
        }
        Ref contents = Ref::steal(PyObject_CallNoArgs(read.get()));
        return contents && take(std::move(contents));
    }

private:
    bool read_file(const char* name, PyObject* path);

    Ref owner_;
    Py_buffer buffer_{};
    std::string file_;
    std::string_view view_;
};

}  // namespace tabrix::py
