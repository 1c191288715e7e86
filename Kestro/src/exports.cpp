// The module's exports: the framework's API as the script front calls it. Arguments
// arrive as owned indices. An export that may throw leaves its answer in the result
// area as three words, the value, the error value and the error flag; the others
// return their value directly.
#include "control_flow.hpp"
#include "dom.hpp"
#include "result_area.hpp"
#include "router.hpp"
#include "signals.hpp"
#include "variants.hpp"

using namespace kestro;

namespace {

using kestro::answer;

void answer(Status s) {
    if (s)
        answer(Value::undefined());
    else
        answer(Result<Value>(std::unexpected(std::move(s.error()))));
}

}  // namespace

#define KESTRO_EXPORT(name) extern "C" __attribute__((export_name(#name)))

KESTRO_EXPORT(kestro_result) Index* kestro_result() { return result_area(); }

KESTRO_EXPORT(start) void start() {}

// The front passes the `typeof` classes of the tag and the props (shape: tag | props
// << 4) and the number of children, which cost it nothing to find.
// For a string tag the front passes no children and inserts them itself: the answer's
// second word is then the element's document, handed over.
KESTRO_EXPORT(e) void export_e(Index tag, Index props, Index children, std::uint32_t count, std::uint32_t shape) {
    Value document;
    Result<Value> element = e(Value(tag), static_cast<Kind>(shape & 0xF), Value(props),
                              static_cast<Kind>(shape >> 4 & 0xF), Value(children), count, document);
    bool built = element.has_value();
    answer(std::move(element));
    if (built) result_area()[1] = document.release();
}

// A child of an element that `e` made which the front could not insert itself, of the
// class `kind`; the document and the element stay the front's.
KESTRO_EXPORT(kestro_append_child) void export_append_child(Index document, Index element, Index child,
                                                            std::uint32_t kind) {
    answer(append_result(document, element, Value(child), static_cast<Kind>(kind)));
}

KESTRO_EXPORT(render) void export_render(Index component, Index container) {
    answer(render(Value(component), Value(container)));
}

KESTRO_EXPORT(hookState) Index export_hookState(Index initial) { return hookState(Value(initial)).release(); }

KESTRO_EXPORT(useMemo) Index export_useMemo(Index calc, Index deps) {
    return useMemo(Value(calc), Value(deps)).release();
}

KESTRO_EXPORT(useReducer) Index export_useReducer(Index reducer, Index initial) {
    return useReducer(Value(reducer), Value(initial)).release();
}

KESTRO_EXPORT(useEffect) void export_useEffect(Index effect, Index deps) {
    answer(useEffect(Value(effect), Value(deps)));
}

KESTRO_EXPORT(useLayoutEffect) void export_useLayoutEffect(Index effect, Index deps) {
    useLayoutEffect(Value(effect), Value(deps));
}

KESTRO_EXPORT(useRef) void export_useRef(Index initial) { answer(useRef(Value(initial))); }

KESTRO_EXPORT(useCallback) Index export_useCallback(Index callback, Index deps) {
    return useCallback(Value(callback), Value(deps)).release();
}

KESTRO_EXPORT(useDebugValue) void export_useDebugValue(Index value, Index formatter) {
    useDebugValue(Value(value), Value(formatter));
}

KESTRO_EXPORT(createContext) void export_createContext(Index default_value) {
    answer(createContext(Value(default_value)));
}

KESTRO_EXPORT(useContext) void export_useContext(Index ctx) { answer(useContext(Value(ctx))); }

KESTRO_EXPORT(For) void export_For(Index props) { answer(For(Value(props))); }

KESTRO_EXPORT(Show) void export_Show(Index props) { answer(Show(Value(props))); }

KESTRO_EXPORT(Fragment) void export_Fragment(Index props) { answer(Fragment(Value(props))); }

KESTRO_EXPORT(cx) Index export_cx(Index parts) { return cx(Value(parts)).release(); }

KESTRO_EXPORT(cva) void export_cva(Index config) { answer(cva(Value(config))); }

KESTRO_EXPORT(createRouter) void export_createRouter(Index routes, Index options) {
    answer(createRouter(Value(routes), Value(options)));
}

KESTRO_EXPORT(matchRoute) Index export_matchRoute(Index pattern, Index path) {
    return matchRoute(Value(pattern), Value(path)).release();
}

KESTRO_EXPORT(parseQuery) Index export_parseQuery(Index input) { return parseQuery(Value(input)).release(); }
