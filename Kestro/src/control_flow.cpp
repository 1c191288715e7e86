/*
 * Builds a component's `children` into a document fragment, handing them to valuesToFragment as an
 * array.
 */
#include "control_flow.hpp"

#include "dom.hpp"

namespace kestro {

Result<Value> For(Value) { return failure("kestro: not implemented"); }
Result<Value> Show(Value) { return failure("kestro: not implemented"); }

Result<Value> Fragment(Value props) {
    static const Index children_key = interned("children");
    Value children;
    if (is_object(props.kind())) {
        // A throwing read counts as no children.
        if (Result<Value> read = checked(host::get(props.get(), children_key))) children = std::move(*read);
    }
    Kind k = children.kind();
    if (k == Kind::Array) return valuesToFragment(children.get());
    // A single child becomes an array of one; undefined or null leaves the array empty, which
    // gives an empty fragment.
    Value list(host::new_array());
    if (k != Kind::Undefined && k != Kind::Null) host::array_push(list.get(), children.get());
    return valuesToFragment(list.get());
}

}  // namespace kestro
