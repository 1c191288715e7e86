/*
 * Fails all three calls at once without reading the arguments, whatever they hold.
 */
#include "router.hpp"

namespace kestro {

Result<Value> createRouter(Value, Value) { return failure("kestro: not implemented"); }
Result<Value> matchRoute(Value, Value) { return failure("kestro: not implemented"); }
Result<Value> parseQuery(Value) { return failure("kestro: not implemented"); }

}  // namespace kestro
