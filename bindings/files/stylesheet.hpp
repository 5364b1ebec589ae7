#pragma once

#include <optional>

#include "bindings/frame/python.hpp"
#include "core/files/look/stylesheet.hpp"

namespace tabrix::py {

// A writer's `styles=` argument: None, or a tabrix.Stylesheet turned into
// the core's form, once per write and before the walk. False with the
// error set for anything else.
bool from_python(PyObject* object, std::optional<look::Stylesheet>& out);

}  // namespace tabrix::py
