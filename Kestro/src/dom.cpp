/*
 * Turns script values into DOM nodes and attributes. The host does the common cases itself and
 * returns what it left over, as an index or a class, which the functions here finish and, for
 * arrays, resume from. A function given as a child or an attribute becomes a computation that is
 * run once on the spot. Failures travel up as the thrown value, and nodes inserted before one are
 * not taken out again. Mounting calls the root component, attaches its node and then runs the
 * queued layout effects.
 */
#include "dom.hpp"

#include <algorithm>
#include <vector>

#include "number_text.hpp"
#include "script_string.hpp"
#include "signals.hpp"

namespace kestro {

namespace {

constexpr std::string_view kNoDocumentMessage = "kestro: no document available (are you running in a browser?)";

struct Names {
    Index class_attribute = interned("class");
    Index for_attribute = interned("for");
    Index children = interned("children");
    Index current = interned("current");
    Index empty = interned("");
    Index true_text = interned("true");
    Index false_text = interned("false");
};

// The table is built on first use and never freed, so values borrowed from it stay valid.
const Names& names() {
    static const Names* n = new Names();
    return *n;
}

}  // namespace

namespace {

// A string comes back borrowed, not copied, so the result must not be used after `value` is
// released.
Value text_of(Index value, Kind kind) {
    const Names& n = names();
    switch (kind) {
        case Kind::Undefined:
        case Kind::Null: return Value::borrow(n.empty);
        case Kind::True: return Value::borrow(n.true_text);
        case Kind::False: return Value::borrow(n.false_text);
        case Kind::String: return Value::borrow(value);
        case Kind::Number: return text(NumberText(host::number_value(value)).view());
        default: return Value(host::json_text(value));
    }
}

// The shown text goes straight to the host: a string as it is, a number as UTF-8,
// the fixed texts interned; only other values need a string of their own.
Status append_text_of(Index document, Index parent, Index value, Kind kind) {
    const Names& n = names();
    switch (kind) {
        case Kind::Undefined:
        case Kind::Null: return checked_status(host::append_text(document, parent, n.empty));
        case Kind::True: return checked_status(host::append_text(document, parent, n.true_text));
        case Kind::False: return checked_status(host::append_text(document, parent, n.false_text));
        case Kind::String: return checked_status(host::append_text(document, parent, value));
        case Kind::Number: {
            NumberText shown(host::number_value(value));
            return checked_status(host::append_text_utf8(document, parent, shown.view().data(), shown.view().size()));
        }
        default: {
            Value shown(host::json_text(value));
            return checked_status(host::append_text(document, parent, shown.get()));
        }
    }
}

}  // namespace

Status set_attribute_text(Index element, Index name, Index value, Kind kind) {
    switch (kind) {
        case Kind::String: return checked_status(host::set_attribute(element, name, value));
        case Kind::Number: {
            NumberText shown(host::number_value(value));
            return checked_status(host::set_attribute_utf8(element, name, shown.view().data(), shown.view().size()));
        }
        case Kind::True: return checked_status(host::set_attribute(element, name, names().true_text));
        // Undefined and null give an empty attribute here and false gives the text `false`; a
        // caller that wants no attribute for them must return earlier, as apply_prop does.
        default: {
            Value shown = text_of(value, kind);
            return checked_status(host::set_attribute(element, name, shown.get()));
        }
    }
}

namespace {

// Declared ahead because arrays recurse: append_value calls append_items, which calls back for
// each item the host leaves.
Status append_value(Index document, Index parent, Index value, Kind k, Value* owned);

// The elements of an array in index order; the front inserts what needs no module
// work itself and hands back the rest one item at a time.
Status append_items(Index document, Index parent, Index array, std::uint32_t count) {
    for (std::uint32_t i = 0; i < count;) {
        std::uint32_t item[2];
        // The answer is the index of the item left over, at least `count` when none is, or
        // negative after an exception. A double holds every 32-bit index exactly and still has
        // room for the sign. With 5 items and item 2 left over, it is 2; the module inserts that
        // item and the next call starts at 3.
        double at = host::append_items(document, parent, array, i, count, item);
        if (at < 0) return std::unexpected(Value(host::take_exception()));
        if (at >= count) return {};
        // The item is owned by this turn of the loop and freed at its end, unless append_value
        // moves it into a computation.
        Value rest(item[0]);
        if (Status s = append_value(document, parent, rest.get(), static_cast<Kind>(item[1]), &rest); !s) return s;
        i = static_cast<std::uint32_t>(at) + 1;
    }
    return {};
}

// `owned`, when given, holds `value` and may be taken, so that a function child
// moves into its computation instead of being copied.
Status append_value(Index document, Index parent, Index value, Kind k, Value* owned) {
    switch (k) {
        case Kind::Undefined:
        case Kind::Null:
        case Kind::True:
        case Kind::False: return {};
        case Kind::Node: return checked_status(host::append_child(parent, value));
        case Kind::Function: {
            // A function child gets a span of its own, so that later runs can replace its content
            // without touching the siblings.
            Result<Value> span = checked(host::append_span(document, parent));
            if (!span) return std::unexpected(std::move(span.error()));
            Value fn = owned ? std::move(*owned) : Value::borrow(value);
            runComputation(createComputation(ComputationKind::content(std::move(*span)), std::move(fn)));
            return {};
        }
        // A nested array goes into the same parent, so [a, [b, c]] inserts a, b and c side by
        // side.
        case Kind::Array: {
            Result<std::uint32_t> count = array_length(value);
            if (!count) return std::unexpected(std::move(count.error()));
            return append_items(document, parent, value, *count);
        }
        default: return append_text_of(document, parent, value, k);
    }
}

}  // namespace

Value valueToText(Index value) { return text_of(value, kind_of(value)); }

Result<Value> currentDocument() {
    Index doc = host::current_document();
    if (doc == kUndefined) return failure(kNoDocumentMessage);
    return Value(doc);
}

void removeAllChildren(Index node) { host::remove_children(node); }

Status appendChildValue(Index document, Index parent, Index value) {
    // undefined, null and the booleans insert nothing.
    if (value < kDocument) return {};
    // A negative answer means an exception is waiting, zero that the host has finished, and a
    // positive one is the class of a value left to the module.
    std::int32_t answer = host::append_value(document, parent, value);
    if (answer < 0) return std::unexpected(Value(host::take_exception()));
    if (answer == 0) return {};
    // The caller keeps `value`, so there is no owner to pass and a function is borrowed instead of
    // moved.
    return append_value(document, parent, value, static_cast<Kind>(answer), nullptr);
}

Status append_result(Index document, Index parent, Value value, Kind kind) {
    return append_value(document, parent, value.get(), kind, &value);
}

Result<Value> valuesToFragment(Index values) {
    Result<Value> doc = currentDocument();
    if (!doc) return doc;
    // The items are gathered in a fragment outside the page, so a failure part way leaves no nodes
    // of this call in the document.
    Result<Value> fragment = checked(host::create_fragment(doc->get()));
    if (!fragment) return fragment;
    Result<std::uint32_t> count = array_length(values);
    if (!count) return std::unexpected(std::move(count.error()));
    if (Status s = append_items(doc->get(), fragment->get(), values, *count); !s)
        return std::unexpected(std::move(s.error()));
    return fragment;
}

namespace {

Result<Value> call_component(Index tag, Value props, Kind props_kind, Index children, std::uint32_t count) {
    // The component gets a copy, so setting `children` does not change the caller's object. It
    // gets an object even when the props are null or missing.
    Value copy(host::new_object());
    if (is_object(props_kind)) {
        if (Status s = checked_status(host::object_assign(copy.get(), props.get())); !s)
            return std::unexpected(std::move(s.error()));
    }
    // One child is passed as itself and several as the array: with "a" the component sees "a",
    // with "a" and "b" it sees ["a", "b"]. They replace a `children` entry from the props; with no
    // children given, that entry stays.
    if (count > 0) {
        Value given = Value::borrow(children);
        if (count == 1) {
            Result<Value> only = checked(host::array_get(children, 0));
            if (!only) return only;
            given = std::move(*only);
        }
        if (Status s = checked_status(host::reflect_set(copy.get(), names().children, given.get())); !s)
            return std::unexpected(std::move(s.error()));
    }
    return call(tag, copy.get());
}

// Handles one entry of the props. The entry's key and value are owned here.
Status apply_prop(Index element, const PropEntry& entry) {
    // Wrapping both indices first releases them on every way out, including the early returns.
    Value key(entry.key);
    Value value(entry.value);
    Kind k = entry.value_kind();
    // The bare index is remembered because `key` may be moved away; comparing with it later tells
    // whether the attribute was renamed.
    Index attribute = entry.key;
    switch (entry.key_class()) {
        case KeyClass::Ref:
            // A ref function is called with the element and a ref object gets it as `current`. Any
            // other value is ignored, and a ref never becomes an attribute.
            if (k == Kind::Function) {
                Result<Value> r = call(value.get(), element);
                if (!r) return std::unexpected(std::move(r.error()));
            } else if (is_object(k)) {
                return checked_status(host::reflect_set(value.get(), names().current, element));
            }
            return {};
        case KeyClass::On:
            if (k == Kind::Function) return checked_status(host::listen(element, key.get(), value.get()));
            // Without a function there is nothing to listen with, and the entry goes on as an
            // ordinary attribute.
            break;
        case KeyClass::ClassName: attribute = names().class_attribute; break;
        case KeyClass::HtmlFor: attribute = names().for_attribute; break;
        case KeyClass::Other: break;
    }
    if (k == Kind::Function) {
        // An unchanged name moves into the computation. A renamed one is borrowed from the
        // interned table, and the original key is freed on return.
        Value name = attribute == entry.key ? std::move(key) : Value::borrow(attribute);
        ComputationKind kind = ComputationKind::attribute(std::move(name), Value::borrow(element));
        runComputation(createComputation(std::move(kind), std::move(value)));
        return {};
    }
    // These values set no attribute at all, while true is written as the text `true`.
    if (k == Kind::Undefined || k == Kind::Null || k == Kind::False) return {};
    return set_attribute_text(element, attribute, value.get(), k);
}

// Most props objects have a few entries; they fit here.
constexpr std::uint32_t kInlineEntries = 16;

// The entries that the front left to the module: `count` of them, the first ones in
// `inline_entries`.
Status apply_props(Index element, PropEntry (&inline_entries)[kInlineEntries], std::int32_t count) {
    // The sign is checked before the conversion to unsigned, which would turn an exception into a
    // huge count.
    if (count < 0) return std::unexpected(Value(host::take_exception()));
    PropEntry* entries = inline_entries;
    std::vector<PropEntry> all;
    auto n = static_cast<std::uint32_t>(count);
    // With 20 entries, the 16 inline ones are copied to the front of the vector and the host
    // writes the other 4 behind them. The vector has its full size first, so the host has room to
    // write.
    if (n > kInlineEntries) {
        all.resize(n);
        std::copy(inline_entries, inline_entries + kInlineEntries, all.begin());
        host::entries_rest(reinterpret_cast<std::uint32_t*>(all.data() + kInlineEntries));
        entries = all.data();
    }
    for (std::uint32_t i = 0; i < n; ++i) {
        if (Status s = apply_prop(element, entries[i]); !s) {
            // The entries not reached are still owned here.
            for (std::uint32_t j = i + 1; j < n; ++j) {
                // These wrappers exist only to release the indices when they go out of scope.
                // Entry `i` is not among them, as apply_prop has already taken it.
                Value key(entries[j].key);
                Value value(entries[j].value);
            }
            return s;
        }
    }
    return {};
}

}  // namespace

Result<Value> e(Value tag, Kind tag_kind, Value props, Kind props_kind, Value children, std::uint32_t count,
                Value& document_out) {
    // A component makes its own nodes, so this path leaves `document_out` as it was.
    if (tag_kind == Kind::Function) return call_component(tag.get(), std::move(props), props_kind, children.get(), count);
    if (tag_kind != Kind::String) return failure("kestro: e() expects a string tag or a component function");

    // The element is made and its props' entries read in one call.
    std::int32_t answer[2] = {static_cast<std::int32_t>(kDocument), 0};
    PropEntry entries[kInlineEntries];
    Index created = host::element_with_props(tag.get(), is_object(props_kind) ? props.get() : kUndefined, answer,
                                             reinterpret_cast<std::uint32_t*>(entries), kInlineEntries);
    if (created == kNoDocument) return failure(kNoDocumentMessage);
    // The document is wrapped before the element is checked, so it is released even if creation
    // failed.
    Value doc(static_cast<Index>(answer[0]));
    Result<Value> element = checked(created);
    if (!element) return element;
    Index el = element->get();

    // Props come before the children inserted below, so a ref function called here does not see
    // those yet.
    if (Status s = apply_props(el, entries, answer[1]); !s) return std::unexpected(std::move(s.error()));

    if (Status s = append_items(doc.get(), el, children.get(), count); !s) return std::unexpected(std::move(s.error()));
    // Handed over only on success; after a failure the caller's value is unchanged.
    document_out = std::move(doc);
    return element;
}

Status render(Value component, Value container) {
    // The container is checked first, so a wrong one fails before the component runs.
    if (!host::is_element(container.get()))
        return failure("kestro: render() requires an Element as the container (did the selector return null?)");
    Value props(host::new_object());
    Result<Value> root = call(component.get(), props.get());
    if (!root) return std::unexpected(std::move(root.error()));
    if (root->kind() != Kind::Node) return failure("kestro: the root component did not return a DOM node");
    // The root is attached before the layout queue runs, so those effects find their nodes in the
    // container.
    if (Status s = checked_status(host::append_child(container.get(), root->get())); !s) return s;

    // An effect may queue more while its batch runs. Those wait for the next batch, and the loop
    // ends when a batch comes back empty.
    for (std::vector<Value> batch = take_layout_queue(); !batch.empty(); batch = take_layout_queue()) {
        for (Value& fn : batch) run_effect(std::move(fn));
    }
    return {};
}

}  // namespace kestro
