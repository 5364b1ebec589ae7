#pragma once

#include "bindings/frame/object.hpp"
#include "core/structs/sheet.hpp"

namespace tabrix::py {

struct SheetClass {
    using Payload = Shared<Sheet>;
    static constexpr const char* name = "Sheet";
    static inline PyTypeObject* type = nullptr;
};

}  // namespace tabrix::py
