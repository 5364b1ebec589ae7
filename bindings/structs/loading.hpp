#pragma once

#include <span>

#include "bindings/frame/python.hpp"

namespace tabrix::py {

// A function of a submodule and the module it says it belongs to: the name
// under which pickle finds it again.
struct ModuleFunction {
    PyMethodDef def;
    const char* owner;
};

// The functions of the private submodule tabrix._loading: load_book, and
// the two halves of a book's pickled form.
std::span<ModuleFunction> loading_functions();

}  // namespace tabrix::py
