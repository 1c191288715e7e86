// Who depends on whom: the subscriber lists of signals, the source lists of
// computations and the observer stack that says which computation is reading.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kestro {

using SignalId = std::uint32_t;
using ComputationId = std::uint32_t;

// The observer-stack entry under which reads record nothing; never a computation id.
inline constexpr std::uint32_t kUntrackedMarker = 0xFFFFFFFFu;

// The computations subscribed to one signal, in (re)subscription order: the ids from
// `head` on. A write runs the list in order and each run moves its computation to the
// end, so the one a run takes out is nearly always the first, found at once; taking out
// the first only moves `head`, where erasing it would move every id behind it (a write
// to a signal with n subscribers would cost n * n).
class SubscriberList {
public:
    const ComputationId* begin() const { return ids_.data() + head_; }
    const ComputationId* end() const { return ids_.data() + ids_.size(); }
    std::size_t size() const { return ids_.size() - head_; }
    void push_back(ComputationId computation) { ids_.push_back(computation); }
    // Takes `computation` out, which stands at most once in the list.
    void remove(ComputationId computation);

private:
    std::vector<ComputationId> ids_;
    std::uint32_t head_ = 0;
};

struct Graph {
    // Per signal id, the computations subscribed to it, in (re)subscription order.
    std::vector<SubscriberList> subscribers;
    // Per computation id, the signals it read in its latest run, in first-read order.
    std::vector<std::vector<SignalId>> sources;
    std::vector<std::uint32_t> observers;

    // Links the current observer, when it is a computation, to `signal`.
    void track(SignalId signal);
    // Unlinks `computation` from every signal of its sources and empties them.
    void untrack(ComputationId computation);
};

}  // namespace kestro
