// The reactive runtime: signal values, computations and their runs, and the hooks
// and the context built on them. One `Runtime` per module instance, made on first use and never torn
// down; nothing in it is ever removed, so ids are never reused.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "graph.hpp"
#include "value.hpp"

namespace kestro {

enum class ComputationKindTag : std::uint8_t { Attribute, Effect, Memo, Content };

// Every computation lives for the life of the page, so its record is kept small: the
// kinds share their payload's slots.
struct ComputationKind {
    ComputationKindTag tag = ComputationKindTag::Effect;
    Value target;          // Attribute: the element; Content: the container
    Value attribute_name;  // Attribute
    SignalId signal = 0;   // Memo

    static ComputationKind attribute(Value name, Value element);
    static ComputationKind effect();
    static ComputationKind memo(SignalId signal);
    static ComputationKind content(Value container);
};

struct Computation {
    // undefined while there is none: a cleanup is always a function.
    Value cleanup;
    ComputationKind kind;
    Value fn;
};

struct Runtime {
    Graph graph;
    GrowingList<Value> values;
    GrowingList<Computation> computations;
    // Per context id, the stack of values that its active providers give.
    std::vector<std::vector<Value>> contexts;
    std::vector<Value> layout_queue;
};

// The instance's runtime. Callers must not keep references into its lists across a
// call of page code: a nested operation may grow them.
Runtime& runtime();

SignalId createSignal(Value initial);
Value readSignal(SignalId id);
// A tracked read that hands back the stored index itself, valid until the next write.
Index read_signal_kept(SignalId id);
Value peekSignal(SignalId id);
void writeSignal(SignalId id, Value value);
ComputationId createComputation(ComputationKind kind, Value fn);
void runComputation(ComputationId id);
std::vector<Value> take_layout_queue();

template <typename Work>
auto untracked(Work&& work) {
    Graph& graph = runtime().graph;
    struct Restore {
        Graph& graph;
        std::size_t depth;
        ~Restore() { graph.observers.resize(depth); }
    } restore{graph, graph.observers.size()};
    graph.observers.push_back(kUntrackedMarker);
    return work();
}

// Creates an Effect computation for `fn` and gives it its first run.
ComputationId run_effect(Value fn);

// Hooks, with the arguments and results of their exports.
Value hookState(Value initial);
Value useMemo(Value calc, Value deps);
Value useReducer(Value reducer, Value initial);
Status useEffect(Value effect, Value deps);
void useLayoutEffect(Value effect, Value deps);
Result<Value> useRef(Value initial);
Value useCallback(Value callback, Value deps);
void useDebugValue(Value value, Value formatter);

// Context: a value handed to everything that is built while its `Provider` calls its
// children function.
Result<Value> createContext(Value default_value);
Result<Value> useContext(Value ctx);

}  // namespace kestro
