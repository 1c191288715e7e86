// Route matching, query parsing and the router. Not built yet: each export answers
// "kestro: not implemented".
#pragma once

#include "host.hpp"

namespace kestro {

Result<Value> createRouter(Value routes, Value options);
Result<Value> matchRoute(Value pattern, Value path);
Result<Value> parseQuery(Value input);

}  // namespace kestro
