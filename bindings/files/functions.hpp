#pragma once

#include <span>

#include "bindings/frame/python.hpp"

namespace tabrix::py {

// The functions of the private submodule tabrix._files: the package's
// writers, re-exported by the package under their own names.
std::span<PyMethodDef> file_functions();

}  // namespace tabrix::py
