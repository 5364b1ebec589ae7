#include "bindings/structs/document.hpp"

#include <algorithm>
#include <optional>

#include "bindings/frame/errors.hpp"
#include "bindings/frame/gil.hpp"
#include "bindings/frame/ref.hpp"
#include "bindings/frame/text.hpp"
#include "bindings/structs/dict_form.hpp"
#include "bindings/structs/standard_loads.hpp"
#include "core/parallel.hpp"
#include "core/structs/document_walk.hpp"

namespace tabrix::py {
namespace {

// Documents of this many cells take long enough to write that the
// interpreter lock is let go meanwhile, so that other threads run; handing it
// over and back costs more than a smaller one takes.
constexpr std::size_t kReleaseFrom = parallel::kGrain;

template <class Work>
auto released_if(bool release, Work work) {
    return release ? without_interpreter_lock(work) : work();
}

// The text measured, then written in pieces on the worker pool, each at its
// own place in the str. Null, with no error set, when the model changed
// between the two.
Ref text_in_pieces(const Book& book, RwLock* before, bool release) {
    std::optional<Book::Walk> walk;
    const JsonLayout layout = released_if(release, [&] {
        walk.emplace(book, before);
        return measure_json(*walk);
    });
    // The str is made with no model lock held: a thread that holds the
    // interpreter lock may be waiting for one.
    Ref text = Ref::steal(new_text(layout.length, layout.widest));
    if (!text) return {};
    void* units = PyUnicode_DATA(text.get());
    const std::size_t unit_size = PyUnicode_KIND(text.get());
    const bool written =
        released_if(release, [&] { return walk->resume() && write_json(*walk, layout, units, unit_size); });
    return written ? std::move(text) : Ref();
}

// A str written in one pass: it begins at a guess of its length, of ASCII
// units, and grows, or is made again of wider units, when the writer asks.
// While the interpreter lock is let go, asking takes it back meanwhile (the
// writer holds no model lock then).
class GrowingText final : public TextRoom {
public:
    bool start(std::size_t length) {
        text_ = Ref::steal(new_text(length, 0x7F));
        if (!text_) return false;
        take_units();
        return true;
    }
    // The thread state to take the lock back with, while it is let go.
    void let_go_with(PyThreadState** state) { state_ = state; }

    bool make_room(std::size_t used, std::size_t more, char32_t widest) override {
        if (state_ != nullptr) take_back_lock(*state_);
        const bool made = grow(used, more, widest);
        if (state_ != nullptr) *state_ = PyEval_SaveThread();
        return made;
    }
    // The str, cut to the `length` units written.
    Ref finish(std::size_t length) { return resize_text(text_, length) ? std::move(text_) : Ref(); }

private:
    bool grow(std::size_t used, std::size_t more, char32_t widest) {
        if (widest <= this->widest()) {
            // By half again, so that a poor guess costs few steps.
            if (!resize_text(text_, std::max(used + more, capacity() + capacity() / 2))) return false;
        } else {
            Ref wider = Ref::steal(new_text(std::max(used + more, capacity()), widest));
            if (!wider || PyUnicode_CopyCharacters(wider.get(), 0, text_.get(), 0, static_cast<Py_ssize_t>(used)) < 0) {
                return false;
            }
            text_ = std::move(wider);
        }
        take_units();
        return true;
    }
    void take_units() {
        set(PyUnicode_DATA(text_.get()), static_cast<std::size_t>(PyUnicode_GET_LENGTH(text_.get())),
            PyUnicode_KIND(text_.get()), widest_of_units(text_.get()));
    }

    Ref text_;
    PyThreadState** state_ = nullptr;
};

// The characters a cell takes in the usual document, about: the first guess
// of a text written in one pass, which grows if it falls short.
constexpr std::size_t kCellGuess = 64;
constexpr std::size_t kOutsideCellsGuess = 4096;

// The text written in one pass on this thread. Null, with no error set, when
// the model changed while the writer waited for more room.
Ref text_in_one_pass(const Book& book, RwLock* before, std::size_t cells, bool release) {
    GrowingText text;
    if (!text.start(cells * kCellGuess + kOutsideCellsGuess)) return {};
    std::optional<std::size_t> length;
    if (release) {
        length = with_lock_released([&](PyThreadState*& state) {
            text.let_go_with(&state);
            Book::Walk walk(book, before);
            std::optional<std::size_t> written = write_json_in_one_pass(walk, text);
            text.let_go_with(nullptr);
            return written;
        });
    } else {
        Book::Walk walk(book, before);
        length = write_json_in_one_pass(walk, text);
    }
    return length ? text.finish(*length) : Ref();
}

}  // namespace

PyObject* document_text(const Book& book, RwLock* before) {
    const std::size_t cells = Book::Walk(book, before).cell_count();
    bool release = cells >= kReleaseFrom;
    // Measuring first lets the pool write pieces side by side; with a single
    // worker, or a single piece, it is only a second pass.
    const bool in_pieces = cells > parallel::kGrain && parallel::worker_count() > 1;
    // With the interpreter lock let go, another thread may change the model
    // while the text is made: the walk tells, and the text is made again,
    // with the lock held throughout. Every change of the model is made with
    // it held, so then nothing changes.
    for (int attempt = 0; attempt < 2; ++attempt, release = false) {
        Ref text = in_pieces ? text_in_pieces(book, before, release) : text_in_one_pass(book, before, cells, release);
        if (text) return text.release();
        if (PyErr_Occurred()) return nullptr;
    }
    raise_internal_failure("the book changed while its text was written");
    return nullptr;
}

PyObject* document_dict(const Book& book, RwLock* before) {
    Ref json = Ref::steal(PyImport_ImportModule("json"));
    if (!json) return nullptr;
    Ref loads = Ref::steal(PyObject_GetAttrString(json.get(), "loads"));
    if (!loads) return nullptr;
    if (is_standard_loads(json.get(), loads.get())) return dict_form(book, before);
    Ref text = Ref::steal(document_text(book, before));
    if (!text) return nullptr;
    return PyObject_CallOneArg(loads.get(), text.get());
}

}  // namespace tabrix::py
