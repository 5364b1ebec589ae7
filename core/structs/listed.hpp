#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace tabrix {

// The items of a list as a set: sorted, each once, asked by binary search, so
// that testing many items against a long list costs no scan of it per item.
template <class Item>
class Listed {
public:
    template <class List>
    explicit Listed(const List& list) : items_(list.begin(), list.end()) {
        std::sort(items_.begin(), items_.end());
        items_.erase(std::unique(items_.begin(), items_.end()), items_.end());
    }

    bool contains(const Item& item) const { return std::binary_search(items_.begin(), items_.end(), item); }

    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }
    std::size_t size() const { return items_.size(); }

private:
    std::vector<Item> items_;
};

}  // namespace tabrix
