// The result area: where an export that may throw leaves its outcome for the front.
#pragma once

#include "value.hpp"

namespace kestro {

// Leaves the outcome of a call that may throw for the front: the value, the error
// value and the error flag, in the area that the `kestro_result` export gives.
void answer(Result<Value> r);
Index* result_area();

}  // namespace kestro
