#pragma once

#include <string_view>
#include <vector>

#include "core/structs/sheet.hpp"

namespace tabrix::xlsx {

// The comments of a comments part, each with its author's name and its
// text (rich text joined). Threaded comments and the notes' boxes are not read.
std::vector<Shared<Comment>> read_comments(std::string_view text, std::string_view part,
                                           std::string_view sheet_name);

}  // namespace tabrix::xlsx
