#pragma once

#include "bindings/frame/python.hpp"
#include "core/structs/sheet.hpp"

namespace tabrix::py {

// Builds a sheet record from the dictionary form of one sheet, or from any
// object with the attributes name, sheet_state, merge_cells and cells (a
// Sheet qualifies). On failure raises InternalFailure, describing the lookup
// or conversion that failed, and returns a null handle.
Shared<Sheet> read_sheet(PyObject* source);

}  // namespace tabrix::py
