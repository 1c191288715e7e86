// The components that shape the tree: `For` (a list rebuilt from an array getter),
// `Show` (two branches built once, one of them visible) and `Fragment` (children
// without a wrapper element).
#pragma once

#include "value.hpp"

namespace kestro {

Result<Value> For(Value props);
Result<Value> Show(Value props);
Result<Value> Fragment(Value props);

// A fragment of a `children` value: nothing for null or undefined, each item of an
// array, any other value as the one child.
Result<Value> children_fragment(Value children);

}  // namespace kestro
