#pragma once

#include "core/structs/coordinate.hpp"

namespace tabrix {

// A rectangle recorded as merged, stored exactly as given (a start above its
// end included); nothing else in the model acts on it.
struct MergedRange {
    Row start_row = 0;
    Row end_row = 0;
    Col start_col = 0;
    Col end_col = 0;
};

}  // namespace tabrix
