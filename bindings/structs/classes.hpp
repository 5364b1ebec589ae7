#pragma once

#include <vector>

#include "bindings/frame/python.hpp"
#include "core/structs/finder.hpp"

namespace tabrix::py {

// Each makes its class's type object once, at module initialisation.
PyTypeObject* create_service_type();
PyTypeObject* create_book_type();
PyTypeObject* create_sheet_type();
PyTypeObject* create_cell_type();
PyTypeObject* create_comment_type();

PyTypeObject* create_finder_type();
PyTypeObject* create_readable_sheet_type();
PyTypeObject* create_readable_cell_type();
extern PyMethodDef create_finder_function;
// A Finder object that holds `finder`.
PyObject* wrap_finder(Shared<Finder> finder);
// The module functions of the cell searches, in the order readable adds them.
std::vector<PyMethodDef>& readable_search_functions();

struct ClassMaker {
    const char* name;
    PyTypeObject* (*create)();
};

// In the order the module adds them.
inline constexpr ClassMaker kModuleClasses[] = {
    {"Service", create_service_type}, {"Book", create_book_type},       {"Sheet", create_sheet_type},
    {"Cell", create_cell_type},       {"Comment", create_comment_type},
};

// In the order the submodule readable adds them.
inline constexpr ClassMaker kReadableClasses[] = {
    {"Finder", create_finder_type},
    {"ReadableSheet", create_readable_sheet_type},
    {"ReadableCell", create_readable_cell_type},
};

}  // namespace tabrix::py
