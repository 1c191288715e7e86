// Route matching, query parsing and the router.
//
// A pattern is a path of segments: a literal matches itself byte for byte, ":name"
// binds one path segment, "*name" (or a bare "*", bound as "wildcard") binds all the
// rest. Slashes at either end and empty segments count for nothing on both sides.
// Nothing is cached: each match parses its patterns and reads the route table afresh.
#pragma once

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "value.hpp"
#include "text.hpp"

namespace kestro {

// Names bound to texts, in binding order. A name bound twice holds the later text
// once it becomes an object, whose later assignment replaces the earlier one.
using Bindings = std::vector<std::pair<Text, Text>>;

std::optional<Bindings> matchPattern(std::string_view pattern, std::string_view path);
// The first usable entry of the table that matches the path (its query after the
// first "?"), as a RouteMatch object, or null.
Value matchRoutes(Index routes, std::string_view path);
Bindings parseQueryString(std::string_view query);
// Percent escapes and "+" decoded to bytes; the page reads them as UTF-8 with
// replacement when they become a script string.
Text urlDecode(std::string_view text);

// The exports. Arguments that are not strings count as the empty text.
Result<Value> createRouter(Value routes, Value options);
Value matchRoute(Value pattern, Value path);
Value parseQuery(Value input);

}  // namespace kestro
