// Who depends on whom: the subscriber lists of signals, the source lists of
// computations and the observer stack that says which computation is reading.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

namespace kestro {

using SignalId = std::uint32_t;
using ComputationId = std::uint32_t;

// The observer-stack entry under which reads record nothing; never a computation id.
inline constexpr std::uint32_t kUntrackedMarker = 0xFFFFFFFFu;

// A list that only grows, kept in blocks of 1,024 entries, for the runtime's lists
// indexed by id: a list of millions of entries is never moved as it grows, and an entry
// stays where it is for the life of the list.
template <typename T>
class GrowingList {
public:
    GrowingList() = default;
    GrowingList(const GrowingList&) = delete;
    GrowingList& operator=(const GrowingList&) = delete;
    ~GrowingList() {
        for (std::size_t i = 0; i < size_; ++i) (*this)[i].~T();
        for (T* block : blocks_) ::operator delete(block);
    }

    T& operator[](std::size_t i) { return blocks_[i >> kShift][i & kMask]; }
    const T& operator[](std::size_t i) const { return blocks_[i >> kShift][i & kMask]; }
    std::size_t size() const { return size_; }
    template <typename... Args>
    T& emplace_back(Args&&... args) {
        if ((size_ >> kShift) == blocks_.size()) blocks_.push_back(static_cast<T*>(::operator new(sizeof(T) << kShift)));
        T* slot = &(*this)[size_];
        new (slot) T(std::forward<Args>(args)...);
        ++size_;
        return *slot;
    }
    void push_back(T value) { emplace_back(std::move(value)); }

private:
    static constexpr std::size_t kShift = 10;
    static constexpr std::size_t kMask = (std::size_t{1} << kShift) - 1;
    std::vector<T*> blocks_;
    std::size_t size_ = 0;
};

// A list of ids that holds one in place and more on the heap, in the size of a vector:
// most computations read one signal and most signals have one subscriber, and every
// list lives for the life of the page.
class IdList {
public:
    IdList() = default;
    IdList(IdList&& other) noexcept { take(other); }
    IdList& operator=(IdList&& other) noexcept {
        if (this != &other) {
            release();
            take(other);
        }
        return *this;
    }
    IdList(const IdList&) = delete;
    IdList& operator=(const IdList&) = delete;
    ~IdList() { release(); }

    std::uint32_t* begin() { return capacity_ == 1 ? &one_ : many_; }
    const std::uint32_t* begin() const { return capacity_ == 1 ? &one_ : many_; }
    std::uint32_t* end() { return begin() + size_; }
    const std::uint32_t* end() const { return begin() + size_; }
    std::size_t size() const { return size_; }
    void push_back(std::uint32_t id) {
        if (size_ == capacity_) grow();
        begin()[size_++] = id;
    }
    // Empties the list and keeps its room.
    void clear() { size_ = 0; }
    // Takes out `count` ids from position `at` on; the others keep their order.
    void erase(std::uint32_t at, std::uint32_t count);

private:
    void grow();
    void release();
    void take(IdList& other);

    std::uint32_t size_ = 0;
    std::uint32_t capacity_ = 1;
    union {
        std::uint32_t one_ = 0;
        std::uint32_t* many_;
    };
};

// The computations subscribed to one signal, in (re)subscription order: the ids from
// `head` on. A write runs the list in order and each run moves its computation to the
// end, so the one a run takes out is nearly always the first, found at once; taking out
// the first only moves `head`, where erasing it would move every id behind it (a write
// to a signal with n subscribers would cost n * n).
class SubscriberList {
public:
    const ComputationId* begin() const { return ids_.begin() + head_; }
    const ComputationId* end() const { return ids_.end(); }
    std::size_t size() const { return ids_.size() - head_; }
    void push_back(ComputationId computation) { ids_.push_back(computation); }
    // Takes `computation` out, which stands at most once in the list.
    void remove(ComputationId computation);

private:
    IdList ids_;
    std::uint32_t head_ = 0;
};

struct Graph {
    // Per signal id, the computations subscribed to it, in (re)subscription order.
    GrowingList<SubscriberList> subscribers;
    // Per computation id, the signals it read in its latest run, in first-read order.
    GrowingList<IdList> sources;
    std::vector<std::uint32_t> observers;

    // Links the current observer, when it is a computation, to `signal`.
    void track(SignalId signal);
    // Unlinks `computation` from every signal of its sources and empties them.
    void untrack(ComputationId computation);
};

}  // namespace kestro
