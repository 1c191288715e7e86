// The element builder and mounting, with the framework's one text form of script
// values and its one way of inserting a value as children.
#pragma once

#include "host.hpp"

namespace kestro {

// The text of a value for attributes and text nodes; never fails.
Value valueToText(Index value);
// Inserts `value` into `parent` as child nodes made by `document`. Stops at the first
// failing host call and returns its exception; what was inserted before it stays.
Status appendChildValue(Index document, Index parent, Index value);
Result<Value> valuesToFragment(Index values);
void removeAllChildren(Index node);
Result<Value> currentDocument();

Result<Value> e(Value tag, Value props, Value children);
Status render(Value component, Value container);

}  // namespace kestro
