#pragma once

#include "bindings/frame/python.hpp"
#include "core/structs/sheet.hpp"

namespace tabrix::py {

// The names of a cell's fields, interned.
struct CellNames {
    PyObject* row;
    PyObject* column;
    PyObject* value;
    PyObject* formula;
    PyObject* data_type;
};

// Reads `cells`, which must be a list (or an instance of a subclass) of
// cells in the document's form, into `sheet`. False, with the error set,
// when a cell cannot be read.
bool read_cells(PyObject* cells, const CellNames& names, Sheet& sheet);

}  // namespace tabrix::py
