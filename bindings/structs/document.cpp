#include "bindings/structs/document.hpp"

#include <algorithm>
#include <optional>

#include "bindings/frame/errors.hpp"
#include "bindings/frame/ref.hpp"
#include "bindings/frame/text.hpp"
#include "bindings/structs/dict_form.hpp"
#include "bindings/structs/standard_loads.hpp"
#include "core/files/json/writer.hpp"
#include "core/structs/document_walk.hpp"
#include "core/threads/parallel.hpp"

namespace tabrix::py {
namespace {

// The text measured, then written in pieces on the worker pool, each at its
// own place in the str.
Ref text_in_pieces(const Book::Walk& walk) {
    const JsonLayout layout = measure_json(walk);
    Ref text = Ref::steal(new_text(layout.length, layout.widest));
    if (!text) return {};
    if (!write_json(walk, layout, PyUnicode_DATA(text.get()), PyUnicode_KIND(text.get()))) {
        raise_internal_failure("the book's text was not the one measured");
        return {};
    }
    return text;
}

// A str written in one pass: it begins at a guess of its length, of ASCII
// units, and grows, or is made again of wider units, when the writer asks.
class GrowingText final : public TextRoom {
public:
    bool start(std::size_t length) {
        text_ = Ref::steal(new_text(length, 0x7F));
        if (!text_) return false;
        take_units();
        return true;
    }

    bool make_room(std::size_t used, std::size_t more, char32_t widest) override {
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
    // The str, cut to the `length` units written.
    Ref finish(std::size_t length) { return resize_text(text_, length) ? std::move(text_) : Ref(); }

private:
    void take_units() {
        set(PyUnicode_DATA(text_.get()), static_cast<std::size_t>(PyUnicode_GET_LENGTH(text_.get())),
            PyUnicode_KIND(text_.get()), widest_of_units(text_.get()));
    }

    Ref text_;
};

// The characters a cell takes in the usual document, about: the first guess
// of a text written in one pass, which grows if it falls short.
constexpr std::size_t kCellGuess = 64;
constexpr std::size_t kOutsideCellsGuess = 4096;

// The text written in one pass on this thread.
Ref text_in_one_pass(const Book::Walk& walk) {
    GrowingText text;
    if (!text.start(walk.cell_count() * kCellGuess + kOutsideCellsGuess)) return {};
    const std::optional<std::size_t> length = write_json_in_one_pass(walk, text);
    return length ? text.finish(*length) : Ref();
}

}  // namespace

// The interpreter lock is held throughout, and every change of the model is
// made with it held: the text is one moment of the book. Making the str with
// the walk's read locks held is safe for the same reason: no Python code
// runs meanwhile (allocating a str runs no collection), so nothing waits for
// them here.
PyObject* document_text(const Book& book, RwLock* before) {
    const Book::Walk walk(book, before);
    // Measuring first lets the pool write pieces side by side; with a single
    // worker, or a single piece, it is only a second pass.
    const bool in_pieces = walk.cell_count() > parallel::kGrain && parallel::worker_count() > 1;
    return (in_pieces ? text_in_pieces(walk) : text_in_one_pass(walk)).release();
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
