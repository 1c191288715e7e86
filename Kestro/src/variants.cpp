/*
 * Both functions fail at once and leave their argument unread.
 */
#include "variants.hpp"

namespace kestro {

Result<Value> cx(Value) { return failure("kestro: not implemented"); }
Result<Value> cva(Value) { return failure("kestro: not implemented"); }

}  // namespace kestro
