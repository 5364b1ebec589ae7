#pragma once

#include <span>

#include "bindings/frame/python.hpp"

namespace tabrix::py {

// The functions of the private submodule tabrix._number_format: check(code)
// and show(value, code), which the package's format_value wraps.
std::span<PyMethodDef> number_format_functions();

}  // namespace tabrix::py
