#include "bindings/files/data.hpp"

#include "bindings/frame/convert.hpp"
#include "bindings/frame/members.hpp"

namespace tabrix::py {
namespace {

PyMethodDef functions[] = {
    fast_method("put_rows", put_rows,
                "put_rows(sheet, rows, row=1, col=1, styles=None)\n--\n\n"
                "Puts rows of Python values into the sheet, each typed by its Python type, all or nothing."),
    fast_method("put", put,
                "put(sheet, row, col, value, style=None)\n--\n\n"
                "Puts one Python value into the sheet, typed by its Python type."),
    fast_method("put_table", put_table,
                "put_table(sheet, table, row=1, col=1, header=True, header_style=None, styles=None)\n--\n\n"
                "Puts an Arrow table (any object with __arrow_c_stream__) into the sheet, all or nothing."),
    fast_method("to_arrow", to_arrow,
                "to_arrow(sheet, header=True)\n--\n\n"
                "The sheet's cells as an Arrow table, which any Arrow library takes through "
                "__arrow_c_stream__."),
};

}  // namespace

std::span<PyMethodDef> data_functions() { return functions; }

bool from_python(PyObject* object, ColumnStyles& out) {
    if (object == Py_None) return true;
    if (PyUnicode_Check(object)) return from_python(object, out.all.emplace());
    return from_python(object, out.by_column);
}

}  // namespace tabrix::py
