#pragma once

#include <span>

#include "bindings/frame/python.hpp"

namespace tabrix::py {

// The functions of the private submodule tabrix._reading: the readers of
// spreadsheet files, re-exported by the package under their own names.
std::span<PyMethodDef> reading_functions();

}  // namespace tabrix::py
