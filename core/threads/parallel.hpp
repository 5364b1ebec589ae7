#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <iterator>
#include <optional>
#include <type_traits>
#include <utility>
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

// Puts the hooks around fork() in place, once: the pool's, and the wait for
// the walks out of the change gate (change_gate.hpp).
void watch_forks();

// How many threads the pool runs work on: as many as the cores this process
// may use.
std::size_t worker_count();

inline std::size_t piece_count(std::size_t size, std::size_t grain = kGrain) { return (size + grain - 1) / grain; }

// The stop request of the work running on this thread, if a watcher may stop
// it (see watched.hpp): pieces not yet begun are skipped once it is set.
const std::atomic<bool>* stop_request();

inline bool stopped(const std::atomic<bool>* stop) {
    return stop != nullptr && stop->load(std::memory_order_relaxed);
}

// Makes `stop` the stop request of this thread's work while it lives.
class StopScope {
public:
    explicit StopScope(const std::atomic<bool>& stop);
    ~StopScope();
    StopScope(const StopScope&) = delete;
    StopScope& operator=(const StopScope&) = delete;

private:
    const std::atomic<bool>* outer_;
};

// Calls run(piece, begin, end) for the contiguous pieces of `grain` items
// that cover [0, size): on the pool when there is more than one piece, else
// on the calling thread.
template <class Run>
void for_each_piece(std::size_t size, Run run, std::size_t grain = kGrain) {
    const std::size_t pieces = piece_count(size, grain);
    if (pieces <= 1) {
        run(std::size_t{0}, std::size_t{0}, size);
        return;
    }
    PoolUse pool;
    const std::atomic<bool>* stop = stop_request();
    tbb::parallel_for(std::size_t{0}, pieces, [&](std::size_t piece) {
        if (stopped(stop)) return;
        run(piece, piece * grain, std::min(size, (piece + 1) * grain));
    });
}

// Work over [begin, end) of a piece asks go_on(i) before it examines item i
// (or a run of items from i): go_on turns false once the work is stopped,
// and, in a search for the first match, past an index already found.

// Runs scan(begin, end, go_on, part) over the pieces of [0, size): scan walks
// its piece in order and appends what it keeps to `part` (a std::vector<Out>).
// The parts are joined in piece order, so the result keeps the item order
// whatever the split. A stopped run ends early with part of the results; its
// caller throws them away.
template <class Out, class Scan>
std::vector<Out> collect(std::size_t size, Scan scan) {
    std::vector<std::vector<Out>> parts(std::max<std::size_t>(piece_count(size), 1));
    const std::atomic<bool>* stop = stop_request();
    const auto go_on = [stop](std::size_t) { return !stopped(stop); };
    for_each_piece(size, [&](std::size_t piece, std::size_t begin, std::size_t end) {
        scan(begin, end, go_on, parts[piece]);
    });
    if (parts.size() == 1) return std::move(parts.front());
    std::size_t total = 0;
    for (const auto& part : parts) total += part.size();
    std::vector<Out> result;
    result.reserve(total);
    for (auto& part : parts) std::move(part.begin(), part.end(), std::back_inserter(result));
    return result;
}

// Maps every item through `select` (returning std::optional<Out>) and keeps
// the present results in item order, whatever the split.
template <class Out, class Items, class Select>
std::vector<Out> filter_map(const Items& items, Select select) {
    return collect<Out>(items.size(),
                        [&](std::size_t begin, std::size_t end, const auto& go_on, std::vector<Out>& part) {
                            for (std::size_t i = begin; i < end && go_on(i); ++i) {
                                if (std::optional<Out> kept = select(items[i])) part.push_back(std::move(*kept));
                            }
                        });
}

// Lowers `value` to `candidate` unless it is already lower.
inline void lower_to(std::atomic<std::size_t>& value, std::size_t candidate) {
    std::size_t known = value.load(std::memory_order_relaxed);
    while (candidate < known && !value.compare_exchange_weak(known, candidate, std::memory_order_relaxed)) {
    }
}

// The lowest index that a piece's search finds, with what it found there:
// search(begin, end, go_on) walks its piece in order and returns the first
// std::pair<index, outcome> it decides on, or nullopt. Every index before the
// lowest one found is examined (go_on only turns false past a found index),
// so timing never changes the answer.
template <class Search>
auto first_found(std::size_t size, Search search) {
    std::atomic<std::size_t> first{size};
    const std::atomic<bool>* stop = stop_request();
    const auto go_on = [&first, stop](std::size_t i) {
        return i < first.load(std::memory_order_relaxed) && !stopped(stop);
    };
    using Found = decltype(search(std::size_t{0}, std::size_t{0}, go_on));
    // Each piece keeps its own first find; the answer's is in its piece.
    std::vector<Found> found(std::max<std::size_t>(piece_count(size), 1));
    for_each_piece(size, [&](std::size_t piece, std::size_t begin, std::size_t end) {
        found[piece] = search(begin, end, go_on);
        if (found[piece]) lower_to(first, found[piece]->first);
    });
    const std::size_t index = first.load(std::memory_order_relaxed);
    if (index >= size) return Found();
    return std::move(found[index / kGrain]);
}

// The lowest index at which `decide` (returning std::optional<Outcome>) gives
// an outcome, with that outcome; nullopt when no item decides.
template <class Items, class Decide>
auto find_first_outcome(const Items& items, Decide decide) {
    using Outcome = typename std::invoke_result_t<Decide&, decltype(items[0])>::value_type;
    using Found = std::optional<std::pair<std::size_t, Outcome>>;
    return first_found(items.size(), [&](std::size_t begin, std::size_t end, const auto& go_on) -> Found {
        for (std::size_t i = begin; i < end && go_on(i); ++i) {
            if (std::optional<Outcome> outcome = decide(items[i])) return std::pair{i, std::move(*outcome)};
        }
        return std::nullopt;
    });
}

// The lowest index whose item passes `test`, or nullopt, whatever the split.
template <class Items, class Test>
std::optional<std::size_t> find_first(const Items& items, Test test) {
    const auto found = find_first_outcome(
        items, [&](const auto& item) { return test(item) ? std::optional<bool>(true) : std::nullopt; });
    if (!found) return std::nullopt;
    return found->first;
}

}  // namespace tabrix::parallel
