#include "graph.hpp"

#include <algorithm>

namespace kestro {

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
        std::erase(subscribers[signal], computation);
    }
    read.clear();
}

}  // namespace kestro
