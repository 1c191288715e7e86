/*
 * Builds the components whose content depends on getters. For and Show check their props, create
 * wrapper elements, then hand a closure to run_effect that owns the getter and the elements it
 * updates. A list run empties its span and builds the items again, while a branch run only
 * switches the style of two boxes filled beforehand. Fragment needs no effect and passes its
 * children on as one array.
 */
#include "control_flow.hpp"

#include "closures.hpp"
#include "dom.hpp"
#include "script_string.hpp"
#include "signals.hpp"

namespace kestro {

namespace {

struct Names {
    Index span = interned("span");
    Index div = interned("div");
    Index style = interned("style");
    Index display_contents = interned("display: contents");
    Index box_shown = interned("display: contents;");
    Index box_hidden = interned("display: none;");
    Index each = interned("each");
    Index children = interned("children");
    Index when = interned("when");
    Index fallback = interned("fallback");
    Index empty = interned("");
};

const Names& names() { return interned_table<Names>(); }

// An element of the current document, whose index goes to `doc`. The callers have
// found the document already; without one, its lookup's failure is the answer.
Result<Value> create_element(Index tag, Value& doc) {
    // The host call takes `document` by address, and its value afterwards is what `doc` takes
    // over.
    Index document = kDocument;
    Index created = host::element(tag, &document);
    if (created == kNoDocument) return currentDocument();
    doc = Value(document);
    return checked(created);
}

// With `display: contents` the wrapper makes no box of its own, so its children are laid out as if
// they stood directly in its parent.
Result<Value> wrapper(Index tag, Value& doc) {
    Result<Value> element = create_element(tag, doc);
    if (!element) return element;
    if (Status s = checked_status(host::set_attribute(element->get(), names().style, names().display_contents)); !s)
        return std::unexpected(std::move(s.error()));
    return element;
}

// Every run rebuilds every item: no keys, no reuse of nodes. Only `each` is read
// tracked; the items are built untracked, and whatever fails in a run is dropped.
Value list_builder(Value each, Value children, Value span, Value doc) {
    // The closure owns all four values because its runs outlive the call to For that made it.
    return make_closure([each = std::move(each), children = std::move(children), span = std::move(span),
                         doc = std::move(doc)](Value, Value) {
        Kind list_kind = Kind::Undefined;
        // The getter runs outside `untracked`, so the signals it reads can bring this effect back.
        Result<Value> list = call_classified(each.get(), list_kind);
        untracked([&] {
            // The old items go before the list is checked, so a failing getter or an answer that
            // is not an array leaves the span empty.
            removeAllChildren(span.get());
            if (!list || list_kind != Kind::Array) return;
            Result<std::uint32_t> count = array_length(list->get());
            if (!count) return;
            // The count is taken once, before the loop: items pushed onto the array by a
            // `children` call wait for the next run.
            for (std::uint32_t i = 0; i < *count; ++i) {
                Result<Value> item = checked(host::array_get(list->get(), i));
                // A failed item is skipped alone. If item 1 of 3 throws, items 0 and 2 are still
                // built, in that order.
                if (!item) continue;
                Result<Value> built = call(children.get(), item->get());
                if (built) (void)appendChildValue(doc.get(), span.get(), built->get());
            }
        });
        return Value::undefined();
    });
}

// Everything but null, undefined, false, a zero and the empty text shows the
// children; NaN, 0n, empty arrays and empty objects do.
bool shows(Index condition, Kind kind) {
    switch (kind) {
        case Kind::Undefined:
        case Kind::Null:
        case Kind::False: return false;
        // NaN differs from 0.0 and so shows the children, while -0 compares equal to it and does
        // not.
        case Kind::Number: return host::number_value(condition) != 0.0;
        case Kind::String: return !host::object_is(condition, names().empty);
        default: return true;
    }
}

// Neither box is removed or rebuilt by a run, so the nodes inside keep their state while hidden.
Value branch_switch(Value when, Value children_box, Value fallback_box) {
    return make_closure([when = std::move(when), children_box = std::move(children_box),
                         fallback_box = std::move(fallback_box)](Value, Value) {
        const Names& n = names();
        Kind kind = Kind::Undefined;
        Result<Value> condition = call_classified(when.get(), kind);
        // A condition that throws counts as false and shows the fallback.
        bool shown = condition && shows(condition->get(), kind);
        (void)checked_status(host::set_attribute(children_box.get(), n.style, shown ? n.box_shown : n.box_hidden));
        (void)checked_status(host::set_attribute(fallback_box.get(), n.style, shown ? n.box_hidden : n.box_shown));
        return Value::undefined();
    });
}

// Calls a branch function once, untracked, and inserts what it gives into `box`.
Status build_branch(Index doc, Index box, Value branch) {
    if (branch.kind() == Kind::Function) {
        // Without `untracked`, signals read while building would subscribe a computation that
        // happens to be running around Show.
        Result<Value> built = untracked([&] { return call(branch.get()); });
        if (!built) return std::unexpected(std::move(built.error()));
        branch = std::move(*built);
    }
    return appendChildValue(doc, box, branch.get());
}

}  // namespace

Result<Value> For(Value props) {
    const Names& n = names();
    // The props are checked before any element is made, so a wrong call fails without building
    // anything.
    if (!is_instance_of_object(props.get())) return failure("kestro: For expects a props object");
    Value each = member(props.get(), n.each);
    if (each.kind() != Kind::Function) return failure("kestro: For requires props.each to be a getter (function)");
    Value children = member(props.get(), n.children);
    if (children.kind() != Kind::Function)
        return failure("kestro: For requires props.children to be a function: (item) => node");
    if (Result<Value> doc = currentDocument(); !doc) return doc;

    Value doc;
    Result<Value> span = wrapper(n.span, doc);
    if (!span) return span;
    // The effect gets a clone of the span's handle, since the span itself is still to be returned.
    run_effect(list_builder(std::move(each), std::move(children), span->clone(), std::move(doc)));
    return span;
}

Result<Value> Show(Value props) {
    const Names& n = names();
    if (!is_instance_of_object(props.get())) return failure("kestro: Show expects a props object");
    Value when = member(props.get(), n.when);
    if (when.kind() != Kind::Function) return failure("kestro: Show requires props.when to be a getter (function)");
    if (Result<Value> doc = currentDocument(); !doc) return doc;

    Value doc;
    Result<Value> outer = wrapper(n.div, doc);
    if (!outer) return outer;
    // The two boxes get no style here; the effect started at the end sets both.
    Result<Value> fallback_box = create_element(n.div, doc);
    if (!fallback_box) return fallback_box;
    Result<Value> children_box = create_element(n.div, doc);
    if (!children_box) return children_box;

    // A fallback that is not a function is ignored and its box stays empty, whereas `children` may
    // be any value.
    Value fallback = member(props.get(), n.fallback);
    if (fallback.kind() == Kind::Function) {
        if (Status s = build_branch(doc.get(), fallback_box->get(), std::move(fallback)); !s)
            return std::unexpected(std::move(s.error()));
    }
    // Both branches are built whatever the condition says, the fallback first, and a failure in
    // either one fails Show.
    if (Status s = build_branch(doc.get(), children_box->get(), member(props.get(), n.children)); !s)
        return std::unexpected(std::move(s.error()));
    // The boxes must be attached before the effect is made, because their handles move into it.
    // The fallback box comes first in the outer element.
    for (Index box : {fallback_box->get(), children_box->get()}) {
        if (Status s = checked_status(host::append_child(outer->get(), box)); !s)
            return std::unexpected(std::move(s.error()));
    }
    run_effect(branch_switch(std::move(when), std::move(*children_box), std::move(*fallback_box)));
    return outer;
}

Result<Value> children_fragment(Value children) {
    Kind k = children.kind();
    if (k == Kind::Array) return valuesToFragment(children.get());
    // A single child is wrapped in an array of one, so it is inserted by the same path as a list;
    // null and undefined leave the array empty and give an empty fragment.
    Value list(host::new_array());
    if (k != Kind::Undefined && k != Kind::Null) host::array_push(list.get(), children.get());
    return valuesToFragment(list.get());
}

Result<Value> Fragment(Value props) {
    Value children;
    if (is_object(props.kind())) children = member(props.get(), names().children);
    return children_fragment(std::move(children));
}

}  // namespace kestro
