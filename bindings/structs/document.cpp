#include "bindings/structs/document.hpp"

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

// Documents of this many cells take long enough to size and write that the
// interpreter lock is let go meanwhile, so that other threads run; handing it
// over and back costs more than a smaller one takes.
constexpr std::size_t kReleaseFrom = parallel::kGrain;

template <class Work>
auto released_if(bool release, Work work) {
    return release ? without_interpreter_lock(work) : work();
}

}  // namespace

PyObject* document_text(const Book& book, RwLock* before) {
    bool release = Book::Walk(book, before).cell_count() >= kReleaseFrom;
    // With the interpreter lock let go, another thread may change the model
    // between the measure and the text, or while the text is written: the
    // walk tells, and the text is made again, with the lock held throughout.
    // Every change of the model is made with it held, so then nothing changes.
    for (int attempt = 0; attempt < 2; ++attempt, release = false) {
        std::optional<Book::Walk> walk;
        const JsonLayout layout = released_if(release, [&] {
            walk.emplace(book, before);
            return measure_json(*walk);
        });
        // The str is made with no model lock held: a thread that holds the
        // interpreter lock may be waiting for one.
        Ref text = Ref::steal(new_text(layout.length, layout.widest));
        if (!text) return nullptr;
        void* units = PyUnicode_DATA(text.get());
        const std::size_t unit_size = PyUnicode_KIND(text.get());
        const bool written =
            released_if(release, [&] { return walk->resume() && write_json(*walk, layout, units, unit_size); });
        if (written) return text.release();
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
