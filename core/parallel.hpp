#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
#include <vector>

#include <tbb/parallel_for.h>

namespace tabrix::parallel {

// Below this many items the work stays on the calling thread: waking the
// pool costs more than it saves.
inline constexpr std::size_t kGrain = 16384;

// Held by every use of the worker pool. The pool is created on first use,
// never at import; before a fork() it is shut down (after waiting for the
// work in flight), so that a child process starts with no pool threads and
// creates a full pool of its own on first use.
class PoolUse {
public:
    PoolUse();
    ~PoolUse();
    PoolUse(const PoolUse&) = delete;
    PoolUse& operator=(const PoolUse&) = delete;
};

// Maps every item through `select` (returning std::optional<Out>) and keeps
// the present results in item order, whatever the split.
template <class Out, class In, class Select>
std::vector<Out> filter_map(const std::vector<In>& items, Select select) {
    auto run = [&](std::size_t begin, std::size_t end, std::vector<Out>& out) {
        for (std::size_t i = begin; i < end; ++i) {
            if (std::optional<Out> kept = select(items[i])) out.push_back(std::move(*kept));
        }
    };
    std::vector<Out> result;
    if (items.size() < kGrain) {
        run(0, items.size(), result);
        return result;
    }
    const std::size_t pieces = (items.size() + kGrain - 1) / kGrain;
    std::vector<std::vector<Out>> parts(pieces);
    PoolUse pool;
    tbb::parallel_for(std::size_t{0}, pieces, [&](std::size_t piece) {
        run(piece * kGrain, std::min(items.size(), (piece + 1) * kGrain), parts[piece]);
    });
    std::size_t total = 0;
    for (const auto& part : parts) total += part.size();
    result.reserve(total);
    for (auto& part : parts) std::move(part.begin(), part.end(), std::back_inserter(result));
    return result;
}

}  // namespace tabrix::parallel
