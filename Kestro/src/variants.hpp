// The class-name helpers. Not built yet: each export answers "kestro: not implemented".
#pragma once

#include "host.hpp"

namespace kestro {

Result<Value> cx(Value parts);
Result<Value> cva(Value config);

}  // namespace kestro
