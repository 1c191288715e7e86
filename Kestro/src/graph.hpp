// Who depends on whom: the subscriber lists of signals, the source lists of
// computations and the observer stack that says which computation is reading.
#pragma once

#include <cstdint>
#include <vector>

namespace kestro {

using SignalId = std::uint32_t;
using ComputationId = std::uint32_t;

// The observer-stack entry under which reads record nothing; never a computation id.
inline constexpr std::uint32_t kUntrackedMarker = 0xFFFFFFFFu;

struct Graph {
    // Per signal id, the computations subscribed to it, in (re)subscription order.
    std::vector<std::vector<ComputationId>> subscribers;
    // Per computation id, the signals it read in its latest run, in first-read order.
    std::vector<std::vector<SignalId>> sources;
    std::vector<std::uint32_t> observers;

    // Links the current observer, when it is a computation, to `signal`.
    void track(SignalId signal);
    // Unlinks `computation` from every signal of its sources and empties them.
    void untrack(ComputationId computation);
};

}  // namespace kestro
