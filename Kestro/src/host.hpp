// The host operations that the script front supplies (the module's imports; the front's
// table of them opens kestro.js), and the values that cross with them.
//
// Script values live in a table on the script side and cross the module boundary as
// indices. The first five indices are fixed (undefined, null, true, false and the page's
// document) and never released; every other index is owned by exactly one `Value`
// (value.hpp). Host operations borrow their arguments and hand back new indices that
// the caller owns. An operation that may run page code catches what it throws and
// returns `kThrew` instead; the exception then waits on the script side until
// `take_exception` collects it, so no script exception ever unwinds through the
// module's frames.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kestro {

using Index = std::uint32_t;

// The indices of undefined, null, true and false are also their classes (`Kind`), which
// `kind_of` relies on.
inline constexpr Index kUndefined = 0;
inline constexpr Index kNull = 1;
inline constexpr Index kTrue = 2;
inline constexpr Index kFalse = 3;
// The page's document, which the front keeps at this index for the life of the page.
inline constexpr Index kDocument = 4;
inline constexpr Index kFirstOwned = 5;
inline constexpr Index kThrew = 0xFFFFFFFFu;
inline constexpr Index kNoDocument = 0xFFFFFFFEu;

// What `classify` reports (the front's cheaper tests of `typeof` alone never report
// Array or Node, only Object). Among objects a node is told apart first, then an array;
// a value whose tests throw (a proxy's traps) is a plain object.
enum class Kind : std::int32_t {
    Undefined = 0,
    Null = 1,
    True = 2,
    False = 3,
    Number = 4,
    String = 5,
    Function = 6,
    Array = 7,
    Node = 8,
    Object = 9,  // any other value of type object
    Other = 10,  // bigint, symbol
};
// What `call_attribute` answers for a result that would remove an attribute the
// element does not have.
inline constexpr Kind kNothingToRemove = static_cast<Kind>(11);

enum class ConsoleLevel : std::int32_t { Error = 0, Warn = 1, Debug = 2 };

// One entry of `entries` as the front writes it: the key, the value, and the classes
// of both (the value's by `typeof` alone, so an array or a node is an Object).
enum class KeyClass : std::uint32_t { Other = 0, Ref = 1, On = 2, ClassName = 3, HtmlFor = 4 };
struct PropEntry {
    Index key;
    Index value;
    std::uint32_t classes;  // KeyClass << 8 | Kind
    KeyClass key_class() const { return static_cast<KeyClass>(classes >> 8); }
    Kind value_kind() const { return static_cast<Kind>(classes & 0xFF); }
};

namespace host {
#define KESTRO_HOST(name) __attribute__((import_module("kestro"), import_name(#name)))
extern "C" {
KESTRO_HOST(flush_drops) void flush_drops();
KESTRO_HOST(clone) Index clone(Index);
KESTRO_HOST(take_exception) Index take_exception();
KESTRO_HOST(classify) Kind classify(Index);
KESTRO_HOST(object_is) std::int32_t object_is(Index, Index);
KESTRO_HOST(truthy) std::int32_t truthy(Index);
KESTRO_HOST(number_value) double number_value(Index);
// Writes the ASCII of `x.toExponential()` (at most 32 bytes) and returns its length.
KESTRO_HOST(number_exponential) std::size_t number_exponential(double x, char* out);
KESTRO_HOST(string_new) Index string_new(const char*, std::size_t);
KESTRO_HOST(string_utf8) void string_utf8(Index, char* buffer, std::size_t capacity, std::uint32_t* out_ptr_len);
KESTRO_HOST(json_text) Index json_text(Index);
KESTRO_HOST(global) Index global();
KESTRO_HOST(is_window) std::int32_t is_window();
// The page's document (kDocument when it is the one the front keeps at its fixed
// index), or kUndefined when the realm has no window or no document.
KESTRO_HOST(current_document) Index current_document();
// `createElement(tag)` of the current document: the element, kThrew, or kNoDocument.
// The document's index goes to `document` unless it is kDocument, which the caller
// puts there first.
KESTRO_HOST(element) Index element(Index tag, Index* document);
// `createElement(tag)` of the given document: the element or kThrew.
KESTRO_HOST(create_element) Index create_element(Index doc, Index tag);
// `element`, then, when `props` is not kUndefined, the entries of `props` as `entries`
// gives them, but that the leading entries which set the attribute of their key
// (`className` "class", `htmlFor` "for") to a string, an integer of 31 bits but -0 or
// true, or which set nothing (null, undefined, false), the front handles itself; the
// count and the words are those of the entries from the first other one on (a ref, a
// function, any other value). The document's index goes to `answer[0]` as for
// `element`, the count to `answer[1]` (-1 with the exception pending when the entries
// or an attribute fail).
KESTRO_HOST(element_with_props) Index element_with_props(Index tag, Index props, std::int32_t* answer,
                                                          std::uint32_t* out, std::uint32_t capacity);
KESTRO_HOST(append_text) Index append_text(Index doc, Index parent, Index text);
KESTRO_HOST(append_text_utf8) Index append_text_utf8(Index doc, Index parent, const char*, std::size_t);
// Creates an element with one attribute and appends it to `parent`: the element or kThrew.
KESTRO_HOST(append_element) Index append_element(Index doc, Index parent, Index tag, Index name, Index value);
// Makes the container of a function child in `doc`, a "span" whose style is
// "display: contents", and appends it to `parent`: the span or kThrew.
KESTRO_HOST(append_span) Index append_span(Index doc, Index parent);
KESTRO_HOST(create_fragment) Index create_fragment(Index doc);
KESTRO_HOST(set_attribute) Index set_attribute(Index element, Index name, Index value);
KESTRO_HOST(set_attribute_utf8) Index set_attribute_utf8(Index element, Index name, const char*, std::size_t);
KESTRO_HOST(remove_attribute) Index remove_attribute(Index element, Index name);
// Listens on `element` to the event that a listener prop's key names.
KESTRO_HOST(listen) Index listen(Index element, Index key, Index listener);
KESTRO_HOST(append_child) Index append_child(Index parent, Index child);
// While the node has a first child, removes it; stops at the first failure.
KESTRO_HOST(remove_children) void remove_children(Index node);
// Puts a content computation's result of class `kind` into its container: unless the
// container has no owner document (or reading it throws), which leaves it alone, its
// children are removed as by `remove_children`, then a node, a string, an integer of 31
// bits but -0, or nothing to insert goes in with the owner document's nodes (a failed
// insertion is dropped), answering kUndefined. For any other result the answer is the
// owner document (kDocument for the page's), for the caller to insert it.
KESTRO_HOST(replace_content) Index replace_content(Index container, Index value, Kind kind);
KESTRO_HOST(is_element) std::int32_t is_element(Index);
KESTRO_HOST(call) Index call(Index fn, std::uint32_t argc, Index a, Index b);
// Calls `fn` with no arguments: the result and its class, packed as `classified` reads them.
KESTRO_HOST(call_classified) double call_classified(Index fn);
// The same for the function of a reactive attribute `name` of `element`, but that a
// result of undefined, null or false comes back as kNothingToRemove (and no value)
// when the element has no attribute of that name (removing it would change nothing).
KESTRO_HOST(call_attribute) double call_attribute(Index fn, Index element, Index name);
KESTRO_HOST(new_object) Index new_object();
KESTRO_HOST(object_assign) Index object_assign(Index target, Index source);
KESTRO_HOST(reflect_set) Index reflect_set(Index target, Index key, Index value);
KESTRO_HOST(get) Index get(Index target, Index key);
// `Reflect.get`: unlike `get`, it throws for a target that is no object, a primitive too.
KESTRO_HOST(reflect_get) Index reflect_get(Index target, Index key);
// Object.entries of `object`: the count, or -1 with the exception pending. The first
// `capacity` entries go to `out` as three words each (see PropEntry); the rest wait
// for `entries_rest`, which writes them from `out` on.
KESTRO_HOST(entries) std::int32_t entries(Index object, std::uint32_t* out, std::uint32_t capacity);
KESTRO_HOST(entries_rest) void entries_rest(std::uint32_t* out);
KESTRO_HOST(array_length) double array_length(Index array);
// Appends the items of `array` from `from` below `count` to `parent` while each is a
// node (appendChild), a string or an integer of 31 bits but -0 (a text node of `doc`),
// and inserts nothing for undefined, null, true and false. At the first other item it
// stops and writes the item's new index and class to `out`: the answer is that item's
// position, `count` when every item went in, or -1 with the exception pending.
KESTRO_HOST(append_items) double append_items(Index doc, Index parent, Index array, std::uint32_t from,
                                              std::uint32_t count, std::uint32_t* out);
// Inserts one child value as `append_items` inserts an item: 0 when it went in or
// inserts nothing, its class when the caller must insert it, or -1 with the exception
// pending.
KESTRO_HOST(append_value) std::int32_t append_value(Index doc, Index parent, Index value);
KESTRO_HOST(array_get) Index array_get(Index array, std::uint32_t i);
KESTRO_HOST(new_array) Index new_array();
KESTRO_HOST(array_push) void array_push(Index array, Index value);
KESTRO_HOST(console) void console(ConsoleLevel, std::uint32_t argc, Index a, Index b);
KESTRO_HOST(queue_microtask) Index queue_microtask(Index task);
KESTRO_HOST(closure) Index closure(std::uint32_t id);
KESTRO_HOST(plain_closure) Index plain_closure(std::uint32_t entry, std::uint32_t payload);
KESTRO_HOST(plain_closure_pair) Index plain_closure_pair(std::uint32_t first, std::uint32_t second, std::uint32_t payload);
// `value instanceof Object` of the page's realm: arrays and functions are, objects
// without a prototype and objects of other windows are not; a throwing test is not.
KESTRO_HOST(instance_of_object) std::int32_t instance_of_object(Index value);
KESTRO_HOST(number) Index number(double value);
// A closure whose page function throws when the call leaves a failure in the result
// area (see `answer`), and otherwise returns the value left there.
KESTRO_HOST(throwing_closure) Index throwing_closure(std::uint32_t id);
// The router's path of the location: `pathname` and `search` in history mode, the
// fragment without its "#" otherwise; the empty text without a window. A part that
// cannot be read is empty.
KESTRO_HOST(location_path) Index location_path(std::int32_t history);
// Moves the location to `path` (history: pushState or replaceState; otherwise the
// fragment, set or replaced); what the calls throw is dropped.
KESTRO_HOST(location_go) void location_go(std::int32_t history, std::int32_t replace, Index path);
KESTRO_HOST(history_back) void history_back();
// Adds `listener` to the window for "popstate" (history) or "hashchange"; a failure
// is dropped.
KESTRO_HOST(listen_location) void listen_location(std::int32_t history, Index listener);
}
#undef KESTRO_HOST
}  // namespace host

}  // namespace kestro
