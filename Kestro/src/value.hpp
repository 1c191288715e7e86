// The owning handle through which the framework holds a script value, and the outcome
// of an operation that may run page code.
//
// Releases are batched: a released index waits in `DropList` until the front empties
// the list, which it does whenever a call into the module returns and before it grows
// its table (or at once through `flush_drops` when the list is full).
#pragma once

#include <cstdint>
#include <expected>
#include <utility>

#include "host.hpp"

namespace kestro {

struct DropList {
    static constexpr std::uint32_t kCapacity = 256;
    std::uint32_t count;
    Index indices[kCapacity];
};
extern DropList drop_list;

inline void release_index(Index index) {
    if (drop_list.count == DropList::kCapacity) host::flush_drops();
    drop_list.indices[drop_list.count++] = index;
}

// The class of a value; the fixed indices need no host call.
inline Kind kind_of(Index index) {
    if (index < kDocument) return static_cast<Kind>(index);
    return index == kDocument ? Kind::Node : host::classify(index);
}

// An owning handle to one script value.
class Value {
public:
    constexpr Value() = default;
    constexpr explicit Value(Index index) : index_(index) {}
    Value(Value&& other) noexcept : index_(std::exchange(other.index_, kUndefined)) {}
    Value& operator=(Value&& other) noexcept {
        if (this != &other) {
            reset();
            index_ = std::exchange(other.index_, kUndefined);
        }
        return *this;
    }
    Value(const Value&) = delete;
    Value& operator=(const Value&) = delete;
    ~Value() { reset(); }

    static Value undefined() { return Value(kUndefined); }
    static Value null() { return Value(kNull); }
    static Value boolean(bool b) { return Value(b ? kTrue : kFalse); }
    // A fresh handle to a value that someone else owns.
    static Value borrow(Index index) { return Value(index < kFirstOwned ? index : host::clone(index)); }

    Index get() const { return index_; }
    Index release() { return std::exchange(index_, kUndefined); }
    Value clone() const { return borrow(index_); }
    Kind kind() const { return kind_of(index_); }

private:
    void reset() {
        if (index_ >= kFirstOwned) release_index(std::exchange(index_, kUndefined));
    }
    Index index_ = kUndefined;
};

// The outcome of an operation that may run page code: the value, or what was thrown.
template <typename T>
using Result = std::expected<T, Value>;
using Status = Result<void>;

// Turns the answer of a host operation into a Result, collecting a pending exception.
inline Result<Value> checked(Index answer) {
    if (answer == kThrew) return std::unexpected(Value(host::take_exception()));
    return Value(answer);
}
// The answer of a read whose throw counts as undefined; the exception is dropped.
inline Value or_undefined(Index answer) {
    if (answer == kThrew) {
        Value dropped(host::take_exception());
        return Value::undefined();
    }
    return Value(answer);
}
inline Status checked_status(Index answer) {
    if (answer == kThrew) return std::unexpected(Value(host::take_exception()));
    return {};
}

// The length of an array, read once; a throwing read (a proxy) is the error.
inline Result<std::uint32_t> array_length(Index array) {
    double length = host::array_length(array);
    if (length < 0) return std::unexpected(Value(host::take_exception()));
    return static_cast<std::uint32_t>(length);
}

// null and undefined always cross as their fixed indices.
inline bool is_nullish(Index index) { return index == kNull || index == kUndefined; }

inline bool is_object(Kind k) { return k == Kind::Array || k == Kind::Node || k == Kind::Object; }

// The object test of the class helpers and the router (see `instance_of_object`).
inline bool is_instance_of_object(Index index) { return index >= kDocument && host::instance_of_object(index); }

// A named member of a caller's object; a read that throws (a getter, a proxy) counts
// as an absent member.
inline Value member(Index object, Index key) {
    Index answer = host::get(object, key);
    if (answer != kThrew) return Value(answer);
    Value dropped(host::take_exception());
    return Value::undefined();
}

// A value and its class in one number, the class times 2^32 plus the index, or a
// negative number when the operation threw; exact in a double, so that the answer
// needs no trip through memory.
inline Result<Value> classified(double answer, Kind& kind) {
    if (answer < 0) return std::unexpected(Value(host::take_exception()));
    auto bits = static_cast<std::uint64_t>(answer);
    kind = static_cast<Kind>(bits >> 32);
    return Value(static_cast<Index>(bits));
}

// Calls page code with null as `this`; whatever it throws comes back as the error.
Result<Value> call(Index fn);
Result<Value> call(Index fn, Index arg);
Result<Value> call(Index fn, Index arg0, Index arg1);
// The same with the class of the result, for callers that test it at once.
inline Result<Value> call_classified(Index fn, Kind& kind) { return classified(host::call_classified(fn), kind); }

}  // namespace kestro
