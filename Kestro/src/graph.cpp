#include "graph.hpp"

#include <algorithm>
#include <cstdlib>

namespace kestro {

void IdList::erase(std::uint32_t at, std::uint32_t count) {
    std::uint32_t* ids = begin();
    std::copy(ids + at + count, ids + size_, ids + at);
    size_ -= count;
}

void IdList::grow() {
    std::uint32_t capacity = capacity_ * 2;
    auto* fresh = static_cast<std::uint32_t*>(std::malloc(capacity * sizeof(std::uint32_t)));
    if (!fresh) __builtin_trap();
    std::copy(begin(), end(), fresh);
    release();
    many_ = fresh;
    capacity_ = capacity;
}

void IdList::release() {
    if (capacity_ > 1) std::free(many_);
    capacity_ = 1;
}

void IdList::take(IdList& other) {
    size_ = other.size_;
    capacity_ = other.capacity_;
    if (capacity_ == 1)
        one_ = other.one_;
    else
        many_ = other.many_;
    other.size_ = 0;
    other.capacity_ = 1;
}

void SubscriberList::remove(ComputationId computation) {
    const ComputationId* first = begin();
    const ComputationId* found = std::find(first, end(), computation);
    if (found == end()) return;
    if (found != first) {
        ids_.erase(static_cast<std::uint32_t>(found - ids_.begin()), 1);
        return;
    }
    ++head_;
    // The space before `head` is given back once it is most of the list.
    if (head_ >= 16 && head_ * 2 >= ids_.size()) {
        ids_.erase(0, head_);
        head_ = 0;
    }
}

void Graph::track(SignalId signal) {
    if (observers.empty()) return;
    std::uint32_t observer = observers.back();
    if (observer == kUntrackedMarker || observer >= sources.size()) return;
    IdList& read = sources[observer];
    if (std::find(read.begin(), read.end(), signal) != read.end()) return;
    read.push_back(signal);
    // An id that names no signal still counts as read, so that the run's sources
    // say what it asked for; there is just no list to join.
    if (signal < subscribers.size()) subscribers[signal].push_back(observer);
}

void Graph::untrack(ComputationId computation) {
    // Emptied in place, so that the next run refills the list it had.
    IdList& read = sources[computation];
    for (SignalId signal : read) {
        if (signal >= subscribers.size()) continue;
        subscribers[signal].remove(computation);
    }
    read.clear();
}

}  // namespace kestro
