#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "bindings/frame/args.hpp"
#include "bindings/frame/python.hpp"

namespace tabrix::py {

// The functions of the private submodule tabrix._data: values in bulk, in
// (typed rows, Arrow tables) and out (Arrow tables), re-exported by the
// package under their own names.
std::span<PyMethodDef> data_functions();

// Each unit's entry points, and the signatures that bind their arguments.
inline constexpr auto put_rows_signature = signature("put_rows", Param{"sheet"}, Param{"rows"}, Param{"row", "1"},
                                                     Param{"col", "1"}, Param{"styles", "None"});
inline constexpr auto put_signature =
    signature("put", Param{"sheet"}, Param{"row"}, Param{"col"}, Param{"value"}, Param{"style", "None"});
inline constexpr auto put_table_signature =
    signature("put_table", Param{"sheet"}, Param{"table"}, Param{"row", "1"}, Param{"col", "1"},
              Param{"header", "True"}, Param{"header_style", "None"}, Param{"styles", "None"});
inline constexpr auto to_arrow_signature = signature("to_arrow", Param{"sheet"}, Param{"header", "True"});
PyObject* put_rows(PyObject*, PyObject* const* args, Py_ssize_t nargsf, PyObject* kwnames);
PyObject* put(PyObject*, PyObject* const* args, Py_ssize_t nargsf, PyObject* kwnames);
PyObject* put_table(PyObject*, PyObject* const* args, Py_ssize_t nargsf, PyObject* kwnames);
PyObject* to_arrow(PyObject*, PyObject* const* args, Py_ssize_t nargsf, PyObject* kwnames);

// The class of what to_arrow returns, made at import.
PyTypeObject* create_arrow_table_type();

// The `styles` of a bulk put: None, one style name for every column, or a
// sequence of names (None for no style) by column; nullopt with the error set.
struct ColumnStyles {
    std::optional<std::string> all;
    std::vector<std::optional<std::string>> by_column;

    const std::optional<std::string>& of(std::size_t column) const {
        static const std::optional<std::string> none;
        if (all) return all;
        return column < by_column.size() ? by_column[column] : none;
    }
};
bool from_python(PyObject* object, ColumnStyles& out);

}  // namespace tabrix::py
