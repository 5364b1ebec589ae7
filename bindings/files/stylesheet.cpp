/*
 * Turns the `styles=` argument of a writer into the core's look::Stylesheet. from_python accepts
 * None or an instance of tabrix._styles.Stylesheet, takes its `_core` tuple and hands it to
 * read_stylesheet. That reads five items in order: the default style, the datetime format, the
 * named styles, the default sheet look and the named sheet looks. Each nested tuple goes through a
 * TupleReader, whose failures are silent and sticky, so only its final ok() decides. On any
 * failure from_python empties the result and raises a single TypeError in place of whatever was
 * pending.
 */
#include "bindings/files/stylesheet.hpp"

#include <cstdint>
#include <string>

#include "bindings/frame/convert.hpp"
#include "bindings/frame/ref.hpp"

namespace tabrix::py {
namespace {

// Style fields: number format, font family, size, flags, font colour, fill, then kind and colour
// for each of the four borders, then horizontal, vertical and indent: 2+1+1+2+8+3 = 17.
constexpr Py_ssize_t kStyleFields = 17;
// Sheet fields: 2 freezes, filter, 4 range bounds, autofit, orientation, 2 fit sizes, 2 repeat
// rows, paper size, 4 margins, gridlines, tab colour and zoom: 21 in all.
constexpr Py_ssize_t kSheetFields = 21;

// Reads a tuple of the layout that tabrix/_styles.py documents, item by
// item. The package builds it, so a mismatch is a broken invariant, reported
// as the argument's type being wrong.
class TupleReader {
public:
    // A non-tuple, or a tuple of any other length, starts out failed, so every read after that
    // returns a default and nothing is indexed.
    TupleReader(PyObject* tuple, Py_ssize_t size)
        : tuple_(tuple), ok_(PyTuple_Check(tuple) && PyTuple_GET_SIZE(tuple) == size) {}

    bool ok() const { return ok_; }
    PyObject* next() { return ok_ ? PyTuple_GET_ITEM(tuple_, at_++) : nullptr; }
    // Only an exact int is accepted, so a bool fails. It gives -1 on failure, and callers read on
    // regardless, relying on ok() at the end.
    long long integer() {
        PyObject* item = next();
        long long value = item && PyLong_CheckExact(item) ? PyLong_AsLongLong(item) : -1;
        if (!item || !PyLong_CheckExact(item) || (value == -1 && PyErr_Occurred())) fail();
        return value;
    }
    std::uint32_t count() {
        const long long value = integer();
        if (value < 0 || value > UINT32_MAX) fail();
        return static_cast<std::uint32_t>(value);
    }
    double number() {
        PyObject* item = next();
        // Only an exact float is accepted: a size given as the int 11 fails.
        if (!item || !PyFloat_CheckExact(item)) fail();
        return ok_ ? PyFloat_AS_DOUBLE(item) : 0;
    }
    std::string text() {
        PyObject* item = next();
        std::string out;
        if (!item || !PyUnicode_CheckExact(item) || !from_python(item, out)) fail();
        return out;
    }
    look::Colour colour() {
        const long long value = integer();
        // -1 stands for no colour and gives a default-constructed Colour. Anything else must fit
        // in 24 bits.
        if (value < -1 || value > 0xFFFFFF) fail();
        return value < 0 ? look::Colour() : look::Colour(static_cast<std::uint32_t>(value));
    }
    template <class Enum>
    Enum choice(Enum last) {
        const long long value = integer();
        // `last` is the greatest accepted value, so the range is 0..last inclusive. For the
        // indent, Enum is std::uint8_t, which allows 0..250.
        if (value < 0 || value > static_cast<long long>(last)) fail();
        return static_cast<Enum>(value);
    }

private:
    void fail() {
        // Clears any conversion error, such as an overflow in PyLong_AsLongLong, so that
        // from_python can set its own.
        PyErr_Clear();
        ok_ = false;
    }

    PyObject* tuple_;
    bool ok_;
    Py_ssize_t at_ = 0;
};

bool read_style(PyObject* tuple, look::Style& out) {
    TupleReader in(tuple, kStyleFields);
    out.number_format = in.text();
    out.font.family = in.text();
    out.font.size = in.number();
    const long long flags = in.integer();
    // One bit per flag: for example, flags = 5 gives bold and underline; bits above 32 are
    // ignored.
    out.font.bold = flags & 1;
    out.font.italic = flags & 2;
    out.font.underline = flags & 4;
    out.font.strike = flags & 8;
    out.alignment.wrap = flags & 16;
    out.link = flags & 32;
    out.font.colour = in.colour();
    out.fill = in.colour();
    // For each side in this order, its kind is read and then its colour, matching the tuple's
    // layout.
    for (look::BorderSide* side : {&out.borders.left, &out.borders.right, &out.borders.top, &out.borders.bottom}) {
        side->kind = in.choice(look::BorderKind::double_line);
        side->colour = in.colour();
    }
    out.alignment.horizontal = in.choice(look::Horizontal::justify);
    out.alignment.vertical = in.choice(look::Vertical::bottom);
    out.alignment.indent = static_cast<std::uint8_t>(in.choice<std::uint8_t>(250));
    return in.ok();
}

bool read_sheet(PyObject* tuple, look::SheetLook& out) {
    TupleReader in(tuple, kSheetFields);
    out.freeze_rows = in.count();
    out.freeze_columns = in.count();
    out.filter = in.choice(look::Filter::range);
    // A braced list evaluates its items left to right, so the four count() calls take the next
    // four fields in order. The margins below rely on the same rule.
    out.filter_range = {in.count(), in.count(), in.count(), in.count()};
    out.autofit = in.integer() != 0;
    out.orientation = in.choice(look::Orientation::landscape);
    const long long fit_width = in.integer();
    const long long fit_height = in.integer();
    // fit_pages is set only when both values are non-negative; a negative value in either leaves
    // it unset.
    if (fit_width >= 0 && fit_height >= 0) {
        out.fit_pages.emplace(static_cast<std::uint32_t>(fit_width), static_cast<std::uint32_t>(fit_height));
    }
    out.repeat_first_row = in.count();
    out.repeat_last_row = in.count();
    out.paper_size = in.count();
    look::Margins margins{in.number(), in.number(), in.number(), in.number()};
    // A negative left margin leaves all four margins unset.
    if (margins.left >= 0) out.margins = margins;
    out.gridlines = in.integer() != 0;
    out.tab_colour = in.colour();
    out.zoom = in.count();
    return in.ok();
}

// ((name, fields), ...) read by `read` into `out`, in the given order.
template <class Value, class Read>
bool read_named(PyObject* tuple, std::vector<std::pair<std::string, Value>>& out, Read read) {
    if (!PyTuple_Check(tuple)) return false;
    for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(tuple); ++i) {
        TupleReader entry(PyTuple_GET_ITEM(tuple, i), 2);
        std::string name = entry.text();
        PyObject* fields = entry.next();
        // The entry is added before it is read, so a failure leaves a partly read entry behind.
        // from_python then discards the whole result.
        if (!entry.ok() || !read(fields, out.emplace_back(std::move(name), Value()).second)) return false;
    }
    return true;
}

bool read_stylesheet(PyObject* core, look::Stylesheet& out) {
    TupleReader in(core, 5);
    if (!in.ok() || !read_style(in.next(), out.default_style)) return false;
    out.datetime_format = in.text();
    return in.ok() && read_named(in.next(), out.styles, read_style) && read_sheet(in.next(), out.default_sheet) &&
           read_named(in.next(), out.sheets, read_sheet);
}

bool is_stylesheet(PyObject* object) {
    // The module is imported on each call. A failed import leaves its error pending, and
    // from_python keeps that error.
    const Ref module = Ref::steal(PyImport_ImportModule("tabrix._styles"));
    if (!module) return false;
    const Ref type = Ref::steal(PyObject_GetAttrString(module.get(), "Stylesheet"));
    return type && PyObject_IsInstance(object, type.get()) == 1;
}

}  // namespace

bool from_python(PyObject* object, std::optional<look::Stylesheet>& out) {
    if (object == Py_None) {
        out.reset();
        return true;
    }
    if (!is_stylesheet(object)) {
        if (!PyErr_Occurred()) {
            PyErr_Format(PyExc_TypeError, "expected a tabrix.Stylesheet or None, not %.200s", Py_TYPE(object)->tp_name);
        }
        return false;
    }
    const Ref core = Ref::steal(PyObject_GetAttrString(object, "_core"));
    // emplace() gives read_stylesheet a fresh Stylesheet to fill. On failure reset() drops what
    // was read, and the pending error gives way to one TypeError.
    if (!core || !read_stylesheet(core.get(), out.emplace())) {
        out.reset();
        PyErr_Clear();
        PyErr_SetString(PyExc_TypeError, "the stylesheet's plain form does not read: was it built by tabrix.Stylesheet?");
        return false;
    }
    return true;
}

}  // namespace tabrix::py
