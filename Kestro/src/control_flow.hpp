// The components that shape the tree. `Fragment` is built; `For` and `Show` are not
// yet and answer "kestro: not implemented".
#pragma once

#include "host.hpp"

namespace kestro {

Result<Value> For(Value props);
Result<Value> Show(Value props);
Result<Value> Fragment(Value props);

}  // namespace kestro
