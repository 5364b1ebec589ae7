#pragma once

#include "bindings/frame/object.hpp"
#include "core/structs/cell.hpp"
#include "core/structs/sheet.hpp"

namespace tabrix::py {

struct CellClass {
    using Payload = Shared<Cell>;
    static constexpr const char* name = "Cell";
    static inline PyTypeObject* type = nullptr;
};

struct CommentClass {
    using Payload = Shared<Comment>;
    static constexpr const char* name = "Comment";
    static inline PyTypeObject* type = nullptr;
};

}  // namespace tabrix::py
