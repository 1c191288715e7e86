// The class-name helpers: `cx` joins class parts, `cva` turns a configuration of
// variants into a resolver from a component's props to its class text. Neither
// touches the document or the reactive runtime.
#pragma once

#include <vector>

#include "value.hpp"
#include "text.hpp"

namespace kestro {

// Appends the class parts of a value: non-empty strings, the elements of arrays in
// index order (nested arrays flatten); every other value gives nothing.
void collectClassParts(Index value, std::vector<Text>& parts);

// `parts` is the front's array of the arguments.
Value cx(Value parts);
Result<Value> cva(Value config);

}  // namespace kestro
