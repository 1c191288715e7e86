// The element builder and mounting, with the framework's one text form of script
// values and its one way of inserting a value as children.
#pragma once

#include "value.hpp"

namespace kestro {

// The text of a value for attributes and text nodes; never fails.
Value valueToText(Index value);
// Inserts `value` into `parent` as child nodes made by `document`. Stops at the first
// failing host call and returns its exception; what was inserted before it stays.
Status appendChildValue(Index document, Index parent, Index value);
// The same for a value of a known class that the caller hands over.
Status append_result(Index document, Index parent, Value value, Kind kind);
// Sets an attribute to the text of a value of a known class.
Status set_attribute_text(Index element, Index name, Index value, Kind kind);
Result<Value> valuesToFragment(Index values);
void removeAllChildren(Index node);
Result<Value> currentDocument();

// `tag_kind` and `props_kind` are the classes of `typeof`; `children` is the front's
// own array of the `count` extra arguments. For a string tag the element's document
// goes to `document`.
Result<Value> e(Value tag, Kind tag_kind, Value props, Kind props_kind, Value children, std::uint32_t count,
                Value& document);
Status render(Value component, Value container);

}  // namespace kestro
