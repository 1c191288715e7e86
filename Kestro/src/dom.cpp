#include "dom.hpp"

#include "number_text.hpp"
#include "signals.hpp"

namespace kestro {

namespace {

constexpr std::string_view kNoDocument = "kestro: no document available (are you running in a browser?)";

struct Names {
    Index span = interned("span");
    Index style = interned("style");
    Index display_contents = interned("display: contents");
    Index class_attribute = interned("class");
    Index for_attribute = interned("for");
    Index children = interned("children");
    Index current = interned("current");
    Index empty = interned("");
    Index true_text = interned("true");
    Index false_text = interned("false");
};

const Names& names() {
    static const Names* n = new Names();
    return *n;
}

}  // namespace

namespace {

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

}  // namespace

Value valueToText(Index value) { return text_of(value, kind_of(value)); }

Result<Value> currentDocument() {
    Index doc = host::current_document();
    if (doc == kUndefined) return failure(kNoDocument);
    return Value(doc);
}

void removeAllChildren(Index node) {
    for (;;) {
        Result<Value> child = checked(host::first_child(node));
        if (!child || is_nullish(child->get())) return;
        // A child that cannot be removed would be found first again forever.
        if (!checked_status(host::remove_child(node, child->get()))) return;
    }
}

Status appendChildValue(Index document, Index parent, Index value) {
    Kind k = kind_of(value);
    switch (k) {
        case Kind::Undefined:
        case Kind::Null:
        case Kind::True:
        case Kind::False: return {};
        case Kind::Node: return checked_status(host::append_child(parent, value));
        case Kind::Function: {
            const Names& n = names();
            Result<Value> span = checked(host::create_element(document, n.span));
            if (!span) return std::unexpected(std::move(span.error()));
            if (Status s = checked_status(host::set_attribute(span->get(), n.style, n.display_contents)); !s)
                return s;
            if (Status s = checked_status(host::append_child(parent, span->get())); !s) return s;
            runComputation(createComputation(ComputationKind::content(std::move(*span)), Value::borrow(value)));
            return {};
        }
        case Kind::Array: {
            Result<std::uint32_t> count = array_length(value);
            if (!count) return std::unexpected(std::move(count.error()));
            for (std::uint32_t i = 0; i < *count; ++i) {
                Result<Value> item = checked(host::array_get(value, i));
                if (!item) return std::unexpected(std::move(item.error()));
                if (Status s = appendChildValue(document, parent, item->get()); !s) return s;
            }
            return {};
        }
        case Kind::String: return checked_status(host::append_text(document, parent, value));
        default: {
            Value shown = text_of(value, k);
            return checked_status(host::append_text(document, parent, shown.get()));
        }
    }
}

Result<Value> valuesToFragment(Index values) {
    Result<Value> doc = currentDocument();
    if (!doc) return doc;
    Result<Value> fragment = checked(host::create_fragment(doc->get()));
    if (!fragment) return fragment;
    Result<std::uint32_t> count = array_length(values);
    if (!count) return std::unexpected(std::move(count.error()));
    for (std::uint32_t i = 0; i < *count; ++i) {
        Result<Value> item = checked(host::array_get(values, i));
        if (!item) return std::unexpected(std::move(item.error()));
        if (Status s = appendChildValue(doc->get(), fragment->get(), item->get()); !s)
            return std::unexpected(std::move(s.error()));
    }
    return fragment;
}

namespace {

Result<Value> call_component(Index tag, Value props, Index children) {
    Value copy(host::new_object());
    if (is_object(props.kind())) {
        if (Status s = checked_status(host::object_assign(copy.get(), props.get())); !s)
            return std::unexpected(std::move(s.error()));
    }
    // `children` is the front's own rest array: its length cannot fail.
    std::uint32_t count = array_length(children).value_or(0);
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

enum class PropRole { Ref, Listener, Attribute };

// Sorts a prop key by its exact text; `attribute` receives the attribute name
// for the keys that map to another one.
PropRole prop_role(Index key, Kind value, Index& attribute) {
    Utf8 utf8(key);
    std::string_view k = utf8.view();
    if (k == "ref") return PropRole::Ref;
    if (k.size() > 2 && k.starts_with("on") && value == Kind::Function) return PropRole::Listener;
    if (k == "className")
        attribute = names().class_attribute;
    else if (k == "htmlFor")
        attribute = names().for_attribute;
    return PropRole::Attribute;
}

Status apply_prop(Index element, Index key, Value value) {
    Index attribute = key;
    Kind k = value.kind();
    switch (prop_role(key, k, attribute)) {
        case PropRole::Ref: {
            if (k == Kind::Function) {
                Result<Value> r = call(value.get(), element);
                if (!r) return std::unexpected(std::move(r.error()));
            } else if (is_object(k)) {
                return checked_status(host::reflect_set(value.get(), names().current, element));
            }
            return {};
        }
        case PropRole::Listener: {
            Value name(host::event_name(key));
            return checked_status(host::add_listener(element, name.get(), value.get()));
        }
        case PropRole::Attribute: {
            if (k == Kind::Function) {
                ComputationKind kind =
                    ComputationKind::attribute(Value::borrow(attribute), Value::borrow(element));
                runComputation(createComputation(std::move(kind), std::move(value)));
                return {};
            }
            if (k == Kind::Undefined || k == Kind::Null || k == Kind::False) return {};
            Value shown = text_of(value.get(), k);
            return checked_status(host::set_attribute(element, attribute, shown.get()));
        }
    }
    return {};
}

}  // namespace

Result<Value> e(Value tag, Value props, Value children) {
    Kind tag_kind = tag.kind();
    if (tag_kind == Kind::Function) return call_component(tag.get(), std::move(props), children.get());
    if (tag_kind != Kind::String) return failure("kestro: e() expects a string tag or a component function");

    Result<Value> doc = currentDocument();
    if (!doc) return doc;
    Result<Value> element = checked(host::create_element(doc->get(), tag.get()));
    if (!element) return element;
    Index el = element->get();

    if (is_object(props.kind())) {
        // Keys and values alternate in one flat array.
        Result<Value> pairs = checked(host::entries(props.get()));
        if (!pairs) return pairs;
        std::uint32_t count = array_length(pairs->get()).value_or(0);
        for (std::uint32_t i = 0; i + 1 < count; i += 2) {
            Value key(host::array_get(pairs->get(), i));
            Value value(host::array_get(pairs->get(), i + 1));
            if (Status s = apply_prop(el, key.get(), std::move(value)); !s) return std::unexpected(std::move(s.error()));
        }
    }

    std::uint32_t count = array_length(children.get()).value_or(0);
    for (std::uint32_t i = 0; i < count; ++i) {
        Result<Value> child = checked(host::array_get(children.get(), i));
        if (!child) return child;
        if (Status s = appendChildValue(doc->get(), el, child->get()); !s) return std::unexpected(std::move(s.error()));
    }
    return element;
}

Status render(Value component, Value container) {
    if (!host::is_element(container.get()))
        return failure("kestro: render() requires an Element as the container (did the selector return null?)");
    Value props(host::new_object());
    Result<Value> root = call(component.get(), props.get());
    if (!root) return std::unexpected(std::move(root.error()));
    if (root->kind() != Kind::Node) return failure("kestro: the root component did not return a DOM node");
    if (Status s = checked_status(host::append_child(container.get(), root->get())); !s) return s;

    for (std::vector<Value> batch = take_layout_queue(); !batch.empty(); batch = take_layout_queue()) {
        for (Value& fn : batch) run_effect(std::move(fn));
    }
    return {};
}

}  // namespace kestro
