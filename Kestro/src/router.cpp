#include "router.hpp"

#include <memory>

#include "closures.hpp"
#include "dom.hpp"
#include "signals.hpp"

namespace kestro {

namespace {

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
    static const Names* n = new Names();
    return *n;
}

// The pieces between slashes, empty ones dropped (so slashes at the ends go too).
std::vector<std::string_view> pieces(std::string_view s) {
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

Segment segment(std::string_view piece) {
    if (piece.front() == ':') return {SegmentKind::Param, piece.substr(1)};
    if (piece.front() == '*') return {SegmentKind::Wildcard, piece.size() > 1 ? piece.substr(1) : "wildcard"};
    return {SegmentKind::Literal, piece};
}

// Sets each binding on a new plain object; a write that fails is left out.
Value object_of(const Bindings& bindings) {
    Value object(host::new_object());
    for (const auto& [key, value] : bindings) {
        Value k = key.value();
        Value v = value.value();
        (void)checked_status(host::reflect_set(object.get(), k.get(), v.get()));
    }
    return object;
}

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
    std::uint32_t length = array_length(routes).value_or(0);
    for (std::uint32_t i = 0; i < length; ++i) {
        Result<Value> entry = checked(host::array_get(routes, i));
        if (!entry || !is_instance_of_object(entry->get())) continue;
        Value pattern = member(entry->get(), names().path);
        if (pattern.kind() != Kind::String) continue;
        if (std::optional<Bindings> params = matchPattern(Utf8(pattern.get()).view(), path))
            return Found{std::move(*entry), std::move(*params)};
    }
    return std::nullopt;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::optional<Bindings> matchPattern(std::string_view pattern, std::string_view path) {
    std::vector<std::string_view> pattern_pieces = pieces(pattern);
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
        if (at == path_pieces.size()) return std::nullopt;
        if (s.kind == SegmentKind::Literal && s.text != path_pieces[at]) return std::nullopt;
        if (s.kind == SegmentKind::Param) params.emplace_back(Text(s.text), Text(path_pieces[at]));
        ++at;
    }
    if (at != path_pieces.size()) return std::nullopt;
    return params;
}

Value matchRoutes(Index routes, std::string_view path) {
    std::size_t question = path.find('?');
    std::string_view route_path = path.substr(0, question);
    std::string_view query = question == std::string_view::npos ? std::string_view() : path.substr(question + 1);
    std::optional<Found> found = find_route(routes, route_path);
    if (!found) return Value::null();
    const Names& n = names();
    Value match(host::new_object());
    set(match.get(), n.route, found->route.get());
    Value path_text = text(route_path);
    set(match.get(), n.path, path_text.get());
    Value params = object_of(found->params);
    set(match.get(), n.params, params.get());
    Value query_object = object_of(parseQueryString(query));
    set(match.get(), n.query, query_object.get());
    return match;
}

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

Text urlDecode(std::string_view s) {
    Text out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c == '+') {
            out.push_back(' ');
        } else if (c == '%' && i + 2 < s.size() && hex_digit(s[i + 1]) >= 0 && hex_digit(s[i + 2]) >= 0) {
            out.push_back(static_cast<char>(hex_digit(s[i + 1]) << 4 | hex_digit(s[i + 2])));
            i += 2;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

Value matchRoute(Value pattern, Value path) {
    std::optional<Bindings> params = matchPattern(text_or_empty(pattern).view(), text_or_empty(path).view());
    return params ? object_of(*params) : Value::null();
}

Value parseQuery(Value input) { return object_of(parseQueryString(text_or_empty(input).view())); }

Result<Value> createRouter(Value, Value) { return failure("kestro: not implemented"); }

}  // namespace kestro
