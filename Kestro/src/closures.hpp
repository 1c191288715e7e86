// Functions of the module handed to the page. The page holds a script function that
// calls back with the closure's id; when the page's garbage collector drops that
// function, the front tells the module and the closure's state is released. A closure
// whose state is a single number (a signal's getter and setter) lives in the page's
// function alone.
#pragma once

#include <cstdint>
#include <memory>

#include "result_area.hpp"
#include "value.hpp"

namespace kestro {

class ClosureBody {
public:
    virtual ~ClosureBody() = default;
    // The page's first two arguments, undefined when missing; the rest are ignored.
    virtual Value call(Value arg0, Value arg1) = 0;
};

enum class ClosureCall { Returns, MayThrow };

// Registers `body` and returns the script function that runs it. A body of a closure
// that may throw leaves its outcome with `answer` and returns undefined.
Value register_closure(std::unique_ptr<ClosureBody> body, ClosureCall how = ClosureCall::Returns);

template <typename F>
Value make_closure(F f) {
    struct Body final : ClosureBody {
        explicit Body(F f) : f(std::move(f)) {}
        Value call(Value a, Value b) override { return f(std::move(a), std::move(b)); }
        F f;
    };
    return register_closure(std::make_unique<Body>(std::move(f)));
}

// A closure whose call may fail: `f` returns a Result, and the page's function throws
// the failure's value.
template <typename F>
Value make_throwing_closure(F f) {
    struct Body final : ClosureBody {
        explicit Body(F f) : f(std::move(f)) {}
        Value call(Value a, Value b) override {
            answer(f(std::move(a), std::move(b)));
            return Value::undefined();
        }
        F f;
    };
    return register_closure(std::make_unique<Body>(std::move(f)), ClosureCall::MayThrow);
}

// What a plain closure hands back: a value of its own, or one that the module keeps
// (a signal's current value), which the front reads in place instead of taking a
// slot for it. The kept index is marked by its top bit.
class PlainAnswer {
public:
    PlainAnswer(Value value) : index_(value.release()) {}
    static PlainAnswer kept(Index index) { return PlainAnswer(index < kFirstOwned ? index : index | kKept); }
    Index encode() const { return index_; }

private:
    static constexpr Index kKept = 0x80000000u;
    explicit PlainAnswer(Index index) : index_(index) {}
    Index index_;
};

// A closure whose whole state is one number: the page's function carries `payload`
// and calls `entry` with it, so there is nothing for the collector to release. The
// first argument comes with its class by `typeof` alone (an array or a node is an
// Object), which the front finds without a call.
using PlainEntry = PlainAnswer (*)(std::uint32_t payload, Value arg0, Kind arg0_kind, Value arg1);
Value make_plain_closure(PlainEntry entry, std::uint32_t payload);
// The array of two plain closures with one payload, such as a getter and a setter.
Value make_plain_closure_pair(PlainEntry first, PlainEntry second, std::uint32_t payload);

}  // namespace kestro
