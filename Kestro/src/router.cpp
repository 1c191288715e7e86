/*
 * Matches paths against a caller's table of routes and builds on that a router object whose
 * functions navigate, look up routes, dispatch requests and render views. Matching cuts pattern
 * and path into pieces, binds the parameters and takes the first table entry that fits; lookups,
 * requests and views share it. The router's path lives in one signal: navigation and the window's
 * location listener write it, while `current` and the views read it, so a write makes the views
 * run again. Failed property writes are dropped, whereas creating a router or a view reports
 * failure through its Result.
 */
#include "router.hpp"

#include "closures.hpp"
#include "console.hpp"
#include "dom.hpp"
#include "script_string.hpp"
#include "signals.hpp"

namespace kestro {

namespace {

// These are bare indices with no `Value` to release them, so they stay valid for the life of the
// page; code that uses one must not release it.
struct Names {
    Index path = interned("path");
    Index route = interned("route");
    Index params = interned("params");
    Index query = interned("query");
    Index mode = interned("mode");
    Index replace = interned("replace");
    Index component = interned("component");
    Index method = interned("method");
    Index op = interned("op");
    Index body = interned("body");
    Index ok = interned("ok");
    Index status = interned("status");
    Index error = interned("error");
    Index not_found = interned("Not Found");
    Index not_allowed = interned("Method Not Allowed");
    Index get_method = interned("GET");
    Index navigate = interned("navigate");
    Index back = interned("back");
    Index current = interned("current");
    Index match = interned("match");
    Index request = interned("request");
    Index view = interned("View");
    Index div = interned("div");
    Index style = interned("style");
    Index display_contents = interned("display: contents");
    Index empty = interned("");
};

const Names& names() {
    // Built on first use, because each name takes a host call, and never deleted, so no closure
    // can outlive the names.
    static const Names* n = new Names();
    return *n;
}

// The pieces between slashes, empty ones dropped (so slashes at the ends go too).
std::vector<std::string_view> pieces(std::string_view s) {
    // "/users//7/" gives "users" and "7". The pieces are views into the text behind `s`, which
    // must outlive them.
    std::vector<std::string_view> out;
    while (!s.empty()) {
        std::size_t slash = s.find('/');
        std::string_view piece = s.substr(0, slash);
        if (!piece.empty()) out.push_back(piece);
        if (slash == std::string_view::npos) break;
        s.remove_prefix(slash + 1);
    }
    return out;
}

enum class SegmentKind { Literal, Param, Wildcard };

struct Segment {
    SegmentKind kind;
    std::string_view text;
};

// `piece` must not be empty, which `pieces` ensures. ":id" is a parameter named "id", "*rest" a
// wildcard named "rest", and a bare "*" one named "wildcard".
Segment segment(std::string_view piece) {
    if (piece.front() == ':') return {SegmentKind::Param, piece.substr(1)};
    if (piece.front() == '*') return {SegmentKind::Wildcard, piece.size() > 1 ? piece.substr(1) : "wildcard"};
    return {SegmentKind::Literal, piece};
}

// Sets each binding on a new plain object; a write that fails is left out.
Value object_of(const Bindings& bindings) {
    // Bindings are written in order, so for a repeated key the last one stays: "a=1&a=2" ends with
    // `a` as "2".
    Value object(host::new_object());
    for (const auto& [key, value] : bindings) {
        Value k = key.value();
        Value v = value.value();
        (void)checked_status(host::reflect_set(object.get(), k.get(), v.get()));
    }
    return object;
}

// Borrows all three indices. The cast drops a failed write, so the object under construction
// merely lacks that property.
void set(Index object, Index key, Index value) { (void)checked_status(host::reflect_set(object, key, value)); }

// The text of a value that should be a string; anything else is the empty text.
Text text_or_empty(const Value& v) { return v.kind() == Kind::String ? Text::of(v.get()) : Text(); }

struct Found {
    Value route;
    Bindings params;
};

// The first entry of the table whose pattern matches `path`. Entries that are not
// objects or have no string `path` are passed over; the length is read once.
std::optional<Found> find_route(Index routes, std::string_view path) {
    // A length that cannot be read counts as 0, which ends in no match rather than an error.
    std::uint32_t length = array_length(routes).value_or(0);
    for (std::uint32_t i = 0; i < length; ++i) {
        Result<Value> entry = checked(host::array_get(routes, i));
        if (!entry || !is_instance_of_object(entry->get())) continue;
        Value pattern = member(entry->get(), names().path);
        if (pattern.kind() != Kind::String) continue;
        // The pattern's UTF-8 buffer is gone once this condition has been evaluated, so the
        // bindings have to own their text.
        if (std::optional<Bindings> params = matchPattern(Utf8(pattern.get()).view(), path))
            return Found{std::move(*entry), std::move(*params)};
    }
    return std::nullopt;
}

// The value of a hexadecimal digit in either case, or -1, which `urlDecode` tests for before it
// combines two digits.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// Walks the pattern's pieces while `at` counts the path pieces used up. "/users/:id" against
// "/users/7?tab=1" compares "users", then binds `id` to "7". Literals compare byte for byte, and
// values are bound as they stand, without percent decoding.
std::optional<Bindings> matchPattern(std::string_view pattern, std::string_view path) {
    std::vector<std::string_view> pattern_pieces = pieces(pattern);
    // Without a "?" or "#" the search gives npos and the whole path stays. Only the path is cut,
    // not the pattern.
    path = path.substr(0, path.find_first_of("?#"));
    std::vector<std::string_view> path_pieces = pieces(path);

    Bindings params;
    std::size_t at = 0;
    for (std::string_view piece : pattern_pieces) {
        Segment s = segment(piece);
        if (s.kind == SegmentKind::Wildcard) {
            Text rest;
            for (std::size_t i = at; i < path_pieces.size(); ++i) {
                if (i > at) rest.push_back('/');
                rest.append(path_pieces[i]);
            }
            params.emplace_back(Text(s.text), std::move(rest));
            return params;
        }
        // The path ran out before the pattern; this has to come before the two lines that index
        // `path_pieces[at]`.
        if (at == path_pieces.size()) return std::nullopt;
        if (s.kind == SegmentKind::Literal && s.text != path_pieces[at]) return std::nullopt;
        if (s.kind == SegmentKind::Param) params.emplace_back(Text(s.text), Text(path_pieces[at]));
        ++at;
    }
    // Path pieces left over mean no match: "/users" does not match "/users/7".
    if (at != path_pieces.size()) return std::nullopt;
    return params;
}

namespace {

struct RouteMatch {
    Value route;
    Value path;
    Value params;
    Value query;
};

std::optional<RouteMatch> match_routes(Index routes, std::string_view path) {
    // Splits at the first "?": "/a?x=1" gives the route path "/a" and the query "x=1", so the
    // `path` of a match carries no query.
    std::size_t question = path.find('?');
    std::string_view route_path = path.substr(0, question);
    std::string_view query = question == std::string_view::npos ? std::string_view() : path.substr(question + 1);
    std::optional<Found> found = find_route(routes, route_path);
    if (!found) return std::nullopt;
    return RouteMatch{std::move(found->route), text(route_path), object_of(found->params),
                      object_of(parseQueryString(query))};
}

}  // namespace

// Gives null when no entry matches, otherwise a new object holding the table's own entry along
// with the path, the parameters and the parsed query.
Value matchRoutes(Index routes, std::string_view path) {
    std::optional<RouteMatch> found = match_routes(routes, path);
    if (!found) return Value::null();
    const Names& n = names();
    Value match(host::new_object());
    set(match.get(), n.route, found->route.get());
    set(match.get(), n.path, found->path.get());
    set(match.get(), n.params, found->params.get());
    set(match.get(), n.query, found->query.get());
    return match;
}

// "?a=1&&b&c=2=3" gives a = "1", b = "" and c = "2=3": empty pieces are skipped, and only the
// first "=" separates. Splitting comes before decoding, so an encoded "%26" or "%3D" stays part of
// its key or value.
Bindings parseQueryString(std::string_view query) {
    if (!query.empty() && query.front() == '?') query.remove_prefix(1);
    Bindings out;
    while (!query.empty()) {
        std::size_t amp = query.find('&');
        std::string_view piece = query.substr(0, amp);
        if (!piece.empty()) {
            std::size_t eq = piece.find('=');
            std::string_view key = piece.substr(0, eq);
            std::string_view value = eq == std::string_view::npos ? std::string_view() : piece.substr(eq + 1);
            out.emplace_back(urlDecode(key), urlDecode(value));
        }
        if (amp == std::string_view::npos) break;
        query.remove_prefix(amp + 1);
    }
    return out;
}

// "a+b%2Fc" becomes "a b/c". An incomplete or malformed escape, as in "50%" or "%zz", stays as
// written. The result is raw bytes; nothing here checks that they form UTF-8.
Text urlDecode(std::string_view s) {
    Text out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c == '+') {
            out.push_back(' ');
        } else if (c == '%' && i + 2 < s.size() && hex_digit(s[i + 1]) >= 0 && hex_digit(s[i + 2]) >= 0) {
            // For "%2F" this is 2 << 4 | 15 = 47, the slash; the step after it passes over the two
            // digits.
            out.push_back(static_cast<char>(hex_digit(s[i + 1]) << 4 | hex_digit(s[i + 2])));
            i += 2;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// A pattern that is no string reads as empty and so matches only a path without pieces, such as
// "/".
Value matchRoute(Value pattern, Value path) {
    std::optional<Bindings> params = matchPattern(text_or_empty(pattern).view(), text_or_empty(path).view());
    return params ? object_of(*params) : Value::null();
}

Value parseQuery(Value input) { return object_of(parseQueryString(text_or_empty(input).view())); }

namespace {

struct Router {
    bool history;
    Value routes;  // the caller's array itself: later changes take part in later matches
    SignalId path;
};

// The router's state, shared by its member functions and its listener, released with
// the last of them. Counted by hand: std::shared_ptr's library part would pull the C
// library's stdio into the module.
class RouterRef {
public:
    // The creator is the first holder. The count is a plain integer, so every holder has to be on
    // the same thread.
    explicit RouterRef(Router router) : shared_(new Shared{std::move(router), 1}) {}
    // With no move constructor declared, moving a holder copies it, so the source keeps a valid
    // pointer and its own share of the count.
    RouterRef(const RouterRef& other) : shared_(other.shared_) { ++shared_->holders; }
    RouterRef& operator=(const RouterRef&) = delete;
    ~RouterRef() {
        if (--shared_->holders == 0) delete shared_;
    }
    const Router& operator*() const { return shared_->router; }
    const Router* operator->() const { return &shared_->router; }

private:
    struct Shared {
        Router router;
        std::uint32_t holders;
    };
    Shared* shared_;
};

Value location_path(const Router& router) { return Value(host::location_path(router.history)); }

Value navigate(const Router& router, Value path, Value options) {
    // Refused before anything changes: neither the location nor the signal is touched.
    if (path.kind() != Kind::String) {
        console_error("kestro: router.navigate expects a string path");
        return Value::undefined();
    }
    bool replace = false;
    // Any truthy `replace` counts, not just true; options that are no object leave it false.
    if (is_instance_of_object(options.get())) replace = host::truthy(member(options.get(), names().replace).get());
    if (host::is_window()) host::location_go(router.history, replace, path.get());
    // The location as the browser reports it after the change, not the argument.
    writeSignal(router.path, location_path(router));
    return Value::undefined();
}

// The verb keys of a route entry; any method but these four is CUSTOM.
std::string_view verb_of(std::string_view method) {
    // Room for six letters, the length of "DELETE"; a longer method cannot be one of the four and
    // goes straight to CUSTOM.
    char upper[7] = {};
    if (method.size() < sizeof upper) {
        for (std::size_t i = 0; i < method.size(); ++i) {
            char c = method[i];
            upper[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        }
        // `u` views the local buffer, so the loop returns the matching literal instead, which
        // outlives the call.
        std::string_view u(upper, method.size());
        for (std::string_view verb : {"GET", "POST", "PUT", "DELETE"}) {
            if (u == verb) return verb;
        }
    }
    return "CUSTOM";
}

Value request_failure(double status, Index error) {
    const Names& n = names();
    Value failure(host::new_object());
    set(failure.get(), n.ok, kFalse);
    Value code(host::number(status));
    set(failure.get(), n.status, code.get());
    set(failure.get(), n.error, error);
    return failure;
}

// Answers 404 when no pattern matches and 405 when the matched entry has no function under the
// verb. Only the first matching entry is asked; a later one that has the verb is not tried.
Value dispatchRequest(const Router& router, Value req) {
    const Names& n = names();
    bool is_object = is_instance_of_object(req.get());
    // These defaults stay for a missing or non-string field, so a request that is no object is a
    // GET of the empty path.
    Value method = Value::borrow(n.get_method);
    Value path = Value::borrow(n.empty);
    if (is_object) {
        if (Value m = member(req.get(), n.method); m.kind() == Kind::String) method = std::move(m);
        if (Value p = member(req.get(), n.path); p.kind() == Kind::String) path = std::move(p);
    }
    std::optional<Found> found = find_route(router.routes.get(), Utf8(path.get()).view());
    if (!found) return request_failure(404, n.not_found);
    std::string_view verb = verb_of(Utf8(method.get()).view());
    Value verb_key = text(verb);
    Value handler = member(found->route.get(), verb_key.get());
    if (handler.kind() != Kind::Function) return request_failure(405, n.not_allowed);

    Value query, body, op = Value::borrow(n.empty);
    if (is_object) {
        // The query is the request's own field, handed on whatever its kind; one inside `path` is
        // not parsed.
        query = member(req.get(), n.query);
        body = member(req.get(), n.body);
        if (Value o = member(req.get(), n.op); o.kind() == Kind::String) op = std::move(o);
    }
    // The handler gets a new object, not the caller's. Its `method` keeps the caller's spelling:
    // "get" finds the GET handler but is handed on as "get".
    Value handed(host::new_object());
    set(handed.get(), n.method, method.get());
    set(handed.get(), n.path, path.get());
    Value params = object_of(found->params);
    set(handed.get(), n.params, params.get());
    set(handed.get(), n.query, query.get());
    set(handed.get(), n.body, body.get());
    set(handed.get(), n.op, op.get());
    // A CUSTOM handler takes the operation first and the request second; the four verbs take the
    // request alone.
    Result<Value> result = verb == "CUSTOM" ? call(handler.get(), op.get(), handed.get()) : call(handler.get(), handed.get());
    // A handler that throws yields undefined, without a word.
    return result ? std::move(*result) : Value::undefined();
}

// One run of a view: the current route's component, rendered afresh into `inner`.
// `runs` counts the view's runs, so that a run can tell when its component navigated
// and a nested run has shown the new route already.
void render_route(const Router& router, Index document, Index inner, std::uint32_t& runs) {
    const Names& n = names();
    std::uint32_t run = ++runs;
    // This read subscribes the view's effect to the path, so it has to come before every return.
    Value path = readSignal(router.path);
    Text current = text_or_empty(path);
    // Cleared before matching, so a path without a route, or a route that fails to render, leaves
    // the container empty.
    removeAllChildren(inner);
    std::optional<RouteMatch> found = match_routes(router.routes.get(), current.view());
    if (!found) return;
    Value component = member(found->route.get(), n.component);
    if (component.kind() != Kind::Function) {
        console_error("kestro: matched route has no `component`");
        return;
    }
    Value props(host::new_object());
    set(props.get(), n.params, found->params.get());
    set(props.get(), n.query, found->query.get());
    set(props.get(), n.path, found->path.get());
    // Page code runs here and may navigate. If run 1's component does, the nested run raises
    // `runs` to 2 and fills `inner`; back in run 1, 1 != 2 and its result is dropped.
    Result<Value> shown = call(component.get(), props.get());
    if (!shown) {
        console_error("kestro: error rendering the matched route:", shown.error().get());
        return;
    }
    // The result of a route that is no longer current would join the new one's nodes.
    if (run != runs) return;
    (void)appendChildValue(document, inner, shown->get());
}

// The caller gets `outer`, while the runs clear and fill only `inner`. With "display: contents"
// neither div adds a box to the layout.
Result<Value> view(const RouterRef& router) {
    const Names& n = names();
    Result<Value> document = currentDocument();
    if (!document) return document;
    Result<Value> outer = checked(host::create_element(document->get(), n.div));
    if (!outer) return outer;
    if (Status s = checked_status(host::set_attribute(outer->get(), n.style, n.display_contents)); !s)
        return std::unexpected(std::move(s.error()));
    Result<Value> inner = checked(host::append_element(document->get(), outer->get(), n.div, n.style, n.display_contents));
    if (!inner) return inner;
    // The closure takes over the document, the container and the run counter and shares the
    // router, so all of them last as long as the effect's function. It is mutable because every
    // run raises the counter.
    auto body = [router, document = std::move(*document), inner = std::move(*inner), runs = std::uint32_t{0}](
                    Value, Value) mutable {
        render_route(*router, document.get(), inner.get(), runs);
        return Value::undefined();
    };
    run_effect(make_closure(std::move(body)));
    return outer;
}

}  // namespace

Result<Value> createRouter(Value routes, Value options) {
    if (routes.kind() != Kind::Array) return failure("kestro: createRouter expects an array of routes");
    const Names& n = names();
    bool history = false;
    if (is_instance_of_object(options.get())) {
        Value mode = member(options.get(), n.mode);
        // Only the string "history" selects history mode; anything else, a missing option
        // included, uses the fragment.
        history = mode.kind() == Kind::String && Utf8(mode.get()).view() == "history";
    }
    // The signal starts from the current location, so the first `current` or view needs no
    // navigation before it.
    Value path(host::location_path(history));
    RouterRef router(Router{history, std::move(routes), createSignal(std::move(path))});

    if (host::is_window()) {
        // The listener holds the router's state too, so the state lives on even when the script
        // drops the router object.
        Value listener = make_closure([router](Value, Value) {
            writeSignal(router->path, location_path(*router));
            return Value::undefined();
        });
        host::listen_location(router->history, listener.get());
    }

    Value object(host::new_object());
    // `fn` is released when the call to `add` is over; from then on the property keeps the
    // function reachable.
    auto add = [&](Index key, Value fn) { set(object.get(), key, fn.get()); };
    add(n.navigate, make_closure([router](Value path, Value options) {
        return navigate(*router, std::move(path), std::move(options));
    }));
    add(n.back, make_closure([](Value, Value) {
        if (host::is_window()) host::history_back();
        return Value::undefined();
    }));
    // Reads the signal, so a computation that calls `current` runs again after navigation; `match`
    // takes its path as an argument and reads no signal.
    add(n.current, make_closure([router](Value, Value) {
        Value path = readSignal(router->path);
        return matchRoutes(router->routes.get(), text_or_empty(path).view());
    }));
    add(n.match, make_closure([router](Value path, Value) {
        return matchRoutes(router->routes.get(), text_or_empty(path).view());
    }));
    add(n.request, make_closure([router](Value req, Value) { return dispatchRequest(*router, std::move(req)); }));
    // The only member made with a throwing closure, since `view` returns a Result whose error
    // should reach the page's caller.
    add(n.view, make_throwing_closure([router](Value, Value) { return view(router); }));
    return object;
}

}  // namespace kestro
