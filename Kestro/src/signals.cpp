#include "signals.hpp"

#include <algorithm>
#include <charconv>
#include <string_view>

#include "closures.hpp"
#include "console.hpp"
#include "control_flow.hpp"
#include "dom.hpp"
#include "script_string.hpp"

namespace kestro {

ComputationKind ComputationKind::attribute(Value name, Value element) {
    ComputationKind k;
    k.tag = ComputationKindTag::Attribute;
    k.attribute_name = std::move(name);
    k.target = std::move(element);
    return k;
}

ComputationKind ComputationKind::effect() { return {}; }

ComputationKind ComputationKind::memo(SignalId signal) {
    ComputationKind k;
    k.tag = ComputationKindTag::Memo;
    k.signal = signal;
    return k;
}

ComputationKind ComputationKind::content(Value container) {
    ComputationKind k;
    k.tag = ComputationKindTag::Content;
    k.target = std::move(container);
    return k;
}

// Allocated once and never deleted, so no destructor releases its handles at exit.
Runtime& runtime() {
    static Runtime* r = new Runtime();
    return *r;
}

// values and graph.subscribers grow together, so one id indexes both; the first signal gets 0.
SignalId createSignal(Value initial) {
    Runtime& rt = runtime();
    rt.values.push_back(std::move(initial));
    rt.graph.subscribers.emplace_back();
    return static_cast<SignalId>(rt.values.size() - 1);
}

Index read_signal_kept(SignalId id) {
    Runtime& rt = runtime();
    rt.graph.track(id);
    if (id >= rt.values.size()) return kUndefined;
    return rt.values[id].get();
}

Value readSignal(SignalId id) { return Value::borrow(read_signal_kept(id)); }

// Leaves the graph alone, so reading the state here to compute the next one does not subscribe the
// running computation.
Value peekSignal(SignalId id) {
    Runtime& rt = runtime();
    if (id >= rt.values.size()) return Value::undefined();
    return rt.values[id].clone();
}

void writeSignal(SignalId id, Value value) {
    // Most signals have a few subscribers; their copy stays on the stack.
    constexpr std::size_t kInlinePass = 8;
    ComputationId inline_pass[kInlinePass];
    std::vector<ComputationId> long_pass;
    const ComputationId* pass = inline_pass;
    std::size_t count = 0;
    {
        Runtime& rt = runtime();
        if (id >= rt.values.size()) {
            char message[64] = "kestro: signal ";
            char* end = std::to_chars(message + 15, message + 40, id).ptr;
            std::string_view rest = " does not exist";
            end = std::copy(rest.begin(), rest.end(), end);
            console_error(std::string_view(message, end - message));
            return;
        }
        // One index is one value; only two indices need the engine's comparison.
        Index stored = rt.values[id].get();
        if (stored == value.get() || host::object_is(stored, value.get())) return;
        rt.values[id] = std::move(value);
        const SubscriberList& subscribers = rt.graph.subscribers[id];
        count = subscribers.size();
        if (count <= kInlinePass) {
            std::copy(subscribers.begin(), subscribers.end(), inline_pass);
        } else {
            long_pass.assign(subscribers.begin(), subscribers.end());
            pass = long_pass.data();
        }
    }
    for (std::size_t i = 0; i < count; ++i) runComputation(pass[i]);
}

ComputationId createComputation(ComputationKind kind, Value fn) {
    Runtime& rt = runtime();
    rt.computations.push_back(Computation{Value(), std::move(kind), std::move(fn)});
    rt.graph.sources.emplace_back();
    return static_cast<ComputationId>(rt.computations.size() - 1);
}

std::vector<Value> take_layout_queue() { return std::exchange(runtime().layout_queue, {}); }

namespace {

// A computation's function and payload are never replaced or released once it
// exists, so a run may use their indices without handles of its own.
struct RunCopy {
    ComputationKindTag tag;
    Index fn;
    Index attribute_name;
    Index element;
    SignalId signal;
    Index container;
};

void apply_attribute(const RunCopy& run, Value result, Kind k) {
    if (k == kNothingToRemove) return;
    if (k == Kind::Undefined || k == Kind::Null || k == Kind::False) {
        (void)checked_status(host::remove_attribute(run.element, run.attribute_name));
        return;
    }
    if (!set_attribute_text(run.element, run.attribute_name, result.get(), k)) {
        Utf8 name(run.attribute_name);
        std::string_view head = "kestro: failed to set attribute '";
        std::vector<char> message(head.begin(), head.end());
        message.insert(message.end(), name.view().begin(), name.view().end());
        message.push_back('\'');
        console_error(std::string_view(message.data(), message.size()));
    }
}

// Only a function is kept, for runComputation to call before the next run; other results are
// dropped.
void apply_effect(ComputationId id, Value result, Kind k) {
    if (k != Kind::Function) return;
    // A nested re-run inside the function may have left a cleanup already; the
    // latest run's function replaces it without calling it.
    runtime().computations[id].cleanup = std::move(result);
}

void apply_content(const RunCopy& run, Value result, Kind k) {
    Value doc(host::replace_content(run.container, result.get(), k));
    if (doc.get() == kUndefined) return;
    (void)append_result(doc.get(), run.container, std::move(result), k);
}

// The runs whose function is being called, innermost last. A run of a computation
// that starts while an outer run of the same computation is still in its function
// (the function wrote a signal it reads) supersedes that outer run: the nested run
// read the newer values and has applied its result already, so the outer run's
// result is stale and would put an old attribute, content or memo value back.
struct ActiveRun {
    ComputationId id;
    bool superseded;
};

std::vector<ActiveRun>& active_runs() {
    static std::vector<ActiveRun>* runs = new std::vector<ActiveRun>();
    return *runs;
}

}  // namespace

void runComputation(ComputationId id) {
    RunCopy run;
    Value cleanup;
    {
        Runtime& rt = runtime();
        if (id >= rt.computations.size()) return;
        Computation& c = rt.computations[id];
        run = RunCopy{c.kind.tag,          c.fn.get(),    c.kind.attribute_name.get(),
                      c.kind.target.get(), c.kind.signal, c.kind.target.get()};
        cleanup = std::move(c.cleanup);
    }
    if (cleanup.get() != kUndefined) {
        Result<Value> done = untracked([&] { return call(cleanup.get()); });
        if (!done) console_error("kestro: error in effect cleanup:", done.error().get());
        cleanup = Value();
    }

    Result<Value> result;
    Kind result_kind = Kind::Undefined;
    bool superseded = false;
    {
        Graph& graph = runtime().graph;
        graph.untrack(id);
        // Back to the depth of before, not one entry off: a run nested below that
        // was cut short by the engine (its stack exhausted) never popped its own.
        std::size_t depth = graph.observers.size();
        graph.observers.push_back(id);
        std::vector<ActiveRun>& runs = active_runs();
        for (ActiveRun& outer : runs)
            if (outer.id == id) outer.superseded = true;
        std::size_t active = runs.size();
        runs.push_back({id, false});
        switch (run.tag) {
            case ComputationKindTag::Memo: result = call(run.fn); break;
            case ComputationKindTag::Attribute:
                result = classified(host::call_attribute(run.fn, run.element, run.attribute_name), result_kind);
                break;
            default: result = call_classified(run.fn, result_kind); break;
        }
        graph.observers.resize(depth);
        superseded = active_runs()[active].superseded;
        active_runs().resize(active);
    }
    if (!result) {
        console_error("kestro: error evaluating a binding:", result.error().get());
        return;
    }
    // An effect's result is its cleanup, which the outermost run sets as before.
    if (superseded && run.tag != ComputationKindTag::Effect) return;
    switch (run.tag) {
        case ComputationKindTag::Attribute: apply_attribute(run, std::move(*result), result_kind); break;
        case ComputationKindTag::Effect: apply_effect(id, std::move(*result), result_kind); break;
        case ComputationKindTag::Memo: writeSignal(run.signal, std::move(*result)); break;
        case ComputationKindTag::Content: apply_content(run, std::move(*result), result_kind); break;
    }
}

ComputationId run_effect(Value fn) {
    ComputationId id = createComputation(ComputationKind::effect(), std::move(fn));
    runComputation(id);
    return id;
}

// ---- Hooks -----------------------------------------------------------------------

namespace {

PlainAnswer read_entry(std::uint32_t signal, Value, Kind, Value) { return PlainAnswer::kept(read_signal_kept(signal)); }

Value getter(SignalId signal) { return make_plain_closure(read_entry, signal); }

Value pair(Value first, Value second) {
    Value array(host::new_array());
    host::array_push(array.get(), first.get());
    host::array_push(array.get(), second.get());
    return array;
}

// The dependency rule shared by the memo and the effects: no `deps` tracks whatever
// the function reads; an array of getters makes exactly their reads the dependencies.
Value wrapDeps(Value fn, Value deps) {
    Kind k = deps.kind();
    if (k == Kind::Undefined || k == Kind::Null) return fn;
    // Anything else is treated as an empty list after the message: the function runs once and no
    // signal re-runs it.
    if (k != Kind::Array) {
        console_error("kestro: a hook's second argument must be an array of getters");
        deps = Value(host::new_array());
    }
    return make_closure([fn = std::move(fn), deps = std::move(deps)](Value, Value) {
        // A length that cannot be read (a proxy) counts as no getters.
        std::uint32_t count = array_length(deps.get()).value_or(0);
        for (std::uint32_t i = 0; i < count; ++i) {
            Result<Value> entry = checked(host::array_get(deps.get(), i));
            // The call matters for its tracked read alone, made while the computation is the top
            // observer; the value is dropped. With [count], a write to count re-runs the function,
            // while another signal read only inside it does not.
            if (entry && entry->kind() == Kind::Function) {
                (void)call(entry->get());
                continue;
            }
            console_error("kestro: dependencies must be getters (functions) \u2014 pass `count`, not `count()`");
        }
        Result<Value> result = untracked([&] { return call(fn.get()); });
        // Because the error ends here, a memo with deps becomes undefined when its function fails,
        // where one without deps keeps its last value.
        if (!result) {
            console_error("kestro: error in an effect/memo:", result.error().get());
            return Value::undefined();
        }
        return std::move(*result);
    });
}

}  // namespace

Value hookState(Value initial) {
    SignalId signal = createSignal(std::move(initial));
    PlainEntry set = [](SignalId s, Value next, Kind next_kind, Value) -> PlainAnswer {
        if (next_kind != Kind::Function) {
            writeSignal(s, std::move(next));
            return Value::undefined();
        }
        Value current = peekSignal(s);
        Result<Value> updated = call(next.get(), current.get());
        if (updated) writeSignal(s, std::move(*updated));
        return Value::undefined();
    };
    return make_plain_closure_pair(read_entry, set, signal);
}

Value useMemo(Value calc, Value deps) {
    SignalId signal = createSignal(Value::undefined());
    Value body = wrapDeps(std::move(calc), std::move(deps));
    runComputation(createComputation(ComputationKind::memo(signal), std::move(body)));
    return getter(signal);
}

Value useReducer(Value reducer, Value initial) {
    SignalId signal = createSignal(std::move(initial));
    Value dispatch = make_closure([signal, reducer = std::move(reducer)](Value action, Value) {
        Value state = peekSignal(signal);
        Result<Value> next = call(reducer.get(), state.get(), action.get());
        if (next)
            writeSignal(signal, std::move(*next));
        else
            console_error("kestro: error in reducer:", next.error().get());
        return Value::undefined();
    });
    return pair(getter(signal), std::move(dispatch));
}

Status useEffect(Value effect, Value deps) {
    Value body = wrapDeps(std::move(effect), std::move(deps));
    if (!host::is_window()) return failure("kestro: no window available");
    // Deferred to a microtask, so the code that called the hook finishes before the effect's first
    // run; later runs come straight from writeSignal.
    Value task = make_closure([body = std::move(body), ran = false](Value, Value) mutable {
        // One-shot: the body moves into its computation and the task keeps nothing.
        if (!ran) {
            ran = true;
            run_effect(std::move(body));
        }
        return Value::undefined();
    });
    return checked_status(host::queue_microtask(task.get()));
}

// Only queues the body; running it is left to whoever calls take_layout_queue.
void useLayoutEffect(Value effect, Value deps) {
    Value body = wrapDeps(std::move(effect), std::move(deps));
    runtime().layout_queue.push_back(std::move(body));
}

Result<Value> useRef(Value initial) {
    static const Index current = interned("current");
    Value ref(host::new_object());
    if (Status set = checked_status(host::reflect_set(ref.get(), current, initial.get())); !set)
        return std::unexpected(std::move(set.error()));
    return ref;
}

Value useCallback(Value callback, Value) { return callback; }

void useDebugValue(Value value, Value formatter) {
    static const Index flag_name = interned("__KESTRO_DEBUG__");
    static const Index label = interned("useDebugValue:");
    Value global(host::global());
    Result<Value> flag = checked(host::get(global.get(), flag_name));
    // An unreadable flag counts as off, and the formatter is then never called.
    if (!flag || !host::truthy(flag->get())) return;
    Value shown = std::move(value);
    if (!is_nullish(formatter.get())) {
        if (Result<Value> formatted = call(formatter.get(), shown.get())) shown = std::move(*formatted);
    }
    host::console(ConsoleLevel::Debug, 2, label, shown.get());
}

// ---- Context ---------------------------------------------------------------------

namespace {

using ContextId = std::uint32_t;

struct ContextNames {
    Index id = interned("__kestroContextId");
    Index default_value = interned("defaultValue");
    Index provider = interned("Provider");
    Index value = interned("value");
    Index children = interned("children");
};

const ContextNames& context_names() { return interned_table<ContextNames>(); }

// The stacks are cut back to their depth of before rather than popped: a provider
// nested below that was cut short by the engine (its stack exhausted) never popped
// its own entry.
Value provide(ContextId id, Index default_value, Index props) {
    const ContextNames& n = context_names();
    // A member that cannot be read (props that are no object) is undefined.
    Value value = or_undefined(host::reflect_get(props, n.value));
    if (value.get() == kUndefined) value = Value::borrow(default_value);
    std::size_t depth;
    {
        std::vector<Value>& stack = runtime().contexts[id];
        depth = stack.size();
        stack.push_back(std::move(value));
    }
    Value children = or_undefined(host::reflect_get(props, n.children));
    if (children.kind() == Kind::Function) {
        // Called in the caller's tracking context: a computation that builds a provider
        // depends on what its children function reads.
        Result<Value> built = call(children.get());
        if (built) {
            children = std::move(*built);
        } else {
            console_error("kestro: error in Provider children:", built.error().get());
            children = Value::undefined();
        }
    }
    runtime().contexts[id].resize(depth);
    Result<Value> fragment = children_fragment(std::move(children));
    if (!fragment) {
        console_error("kestro: error mounting the Provider:", fragment.error().get());
        return Value::undefined();
    }
    return std::move(*fragment);
}

}  // namespace

Result<Value> createContext(Value default_value) {
    const ContextNames& n = context_names();
    ContextId id;
    {
        Runtime& rt = runtime();
        rt.contexts.emplace_back();
        id = static_cast<ContextId>(rt.contexts.size() - 1);
    }
    Value provider = make_closure([id, bound = default_value.clone()](Value props, Value) {
        return provide(id, bound.get(), props.get());
    });
    Value ctx(host::new_object());
    Value number(host::number(id));
    for (auto [key, member] : {std::pair{n.id, number.get()}, std::pair{n.default_value, default_value.get()},
                               std::pair{n.provider, provider.get()}}) {
        if (Status set = checked_status(host::reflect_set(ctx.get(), key, member)); !set)
            return std::unexpected(std::move(set.error()));
    }
    return ctx;
}

Result<Value> useContext(Value ctx) {
    const ContextNames& n = context_names();
    Result<Value> raw = checked(host::reflect_get(ctx.get(), n.id));
    if (!raw) return raw;
    if (raw->kind() != Kind::Number) return failure("kestro: useContext expects a context created with createContext");
    double number = host::number_value(raw->get());
    ContextId id = 0;
    if (number >= 4294967295.0)
        id = 0xFFFFFFFFu;
    else if (number > 0)  // NaN and negative numbers give 0
        id = static_cast<ContextId>(number);
    {
        Runtime& rt = runtime();
        if (id < rt.contexts.size() && !rt.contexts[id].empty()) return rt.contexts[id].back().clone();
    }
    return or_undefined(host::reflect_get(ctx.get(), n.default_value));
}

}  // namespace kestro
