#include "graph.hpp"

#include <algorithm>

namespace kestro {

void SubscriberList::remove(ComputationId computation) {
    auto first = ids_.begin() + head_;
    auto found = std::find(first, ids_.end(), computation);
    if (found == ids_.end()) return;
    if (found != first) {
        ids_.erase(found);
        return;
    }
    ++head_;
    // The space before `head` is given back once it is most of the list.
    if (head_ >= 16 && head_ * 2 >= ids_.size()) {
        ids_.erase(ids_.begin(), ids_.begin() + head_);
        head_ = 0;
    }
}

void Graph::track(SignalId signal) {
    if (observers.empty()) return;
    std::uint32_t observer = observers.back();
    if (observer == kUntrackedMarker || observer >= sources.size()) return;
    std::vector<SignalId>& read = sources[observer];
    if (std::find(read.begin(), read.end(), signal) != read.end()) return;
    read.push_back(signal);
    // An id that names no signal still counts as read, so that the run's sources
    // say what it asked for; there is just no list to join.
    if (signal < subscribers.size()) subscribers[signal].push_back(observer);
}

void Graph::untrack(ComputationId computation) {
    // Emptied in place, so that the next run refills the list it had.
    std::vector<SignalId>& read = sources[computation];
    for (SignalId signal : read) {
        if (signal >= subscribers.size()) continue;
        subscribers[signal].remove(computation);
    }
    read.clear();
}

}  // namespace kestro
