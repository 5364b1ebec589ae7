/*
 * Lists the four bulk-value functions of the submodule with their docstrings, and converts a
 * Python `styles` argument into the ColumnStyles that put_rows and put_table use.
 */
#include "bindings/files/data.hpp"

#include "bindings/frame/convert.hpp"
#include "bindings/frame/members.hpp"

namespace tabrix::py {
namespace {

PyMethodDef functions[] = {
    fast_function<put_rows_signature,
                  "Puts rows of Python values into the sheet, each typed by its Python type, all or nothing.">(
        put_rows),
    fast_function<put_signature, "Puts one Python value into the sheet, typed by its Python type.">(put),
    fast_function<put_table_signature,
                  "Puts an Arrow table (any object with __arrow_c_stream__) into the sheet, all or nothing.">(
        put_table),
    fast_function<to_arrow_signature,
                  "The sheet's cells as an Arrow table, which any Arrow library takes through "
                  "__arrow_c_stream__.">(to_arrow),
};

}  // namespace

// The table the private submodule is built from.
std::span<PyMethodDef> data_functions() { return functions; }

// None leaves both members empty, so of() gives no style for any column. A str fills `all`, which
// then wins over by_column for every column. Anything else is converted as a sequence of optional
// names.
bool from_python(PyObject* object, ColumnStyles& out) {
    if (object == Py_None) return true;
    if (PyUnicode_Check(object)) return from_python(object, out.all.emplace());
    return from_python(object, out.by_column);
}

}  // namespace tabrix::py
