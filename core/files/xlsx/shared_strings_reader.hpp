#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tabrix::xlsx {

// The shared string table (xl/sharedStrings.xml): every item's text in one
// buffer, found by index.
class SharedStrings {
public:
    SharedStrings() = default;
    SharedStrings(std::string_view text, std::string_view part);

    std::size_t size() const { return ends_.size(); }
    std::string_view at(std::size_t index) const {
        const std::size_t begin = index == 0 ? 0 : ends_[index - 1];
        return std::string_view(texts_).substr(begin, ends_[index] - begin);
    }

private:
    std::string texts_;
    std::vector<std::size_t> ends_;
};

}  // namespace tabrix::xlsx
