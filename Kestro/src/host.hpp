// The host operations that the script front supplies, and the handle type through
// which the framework holds script values.
//
// Script values live in a table on the script side and cross the module boundary as
// indices. The first five indices are fixed (undefined, null, true, false and the page's
// document) and never released; every other index is owned by exactly one `Value`.
// Host operations borrow their arguments and hand back new indices that the caller
// owns. Releases are
// batched: a released index waits in `DropList` until the front empties the list,
// which it does whenever a call into the module returns and before it grows its
// table (or at once through `flush_drops` when the list is full). An operation that
// may run page code catches what it throws and returns `kThrew` instead; the
// exception then waits on the script side until `take_exception` collects it, so no
// script exception ever unwinds through the module's frames.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string_view>
#include <utility>

namespace kestro {

using Index = std::uint32_t;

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

struct DropList {
    static constexpr std::uint32_t kCapacity = 256;
    std::uint32_t count;
    Index indices[kCapacity];
};
extern DropList drop_list;

inline void release_index(Index index) {
    if (drop_list.count == DropList::kCapacity) host::flush_drops();
    drop_list.indices[drop_list.count++] = index;
}

// The class of a value; the fixed indices need no host call.
inline Kind kind_of(Index index) {
    if (index < kDocument) return static_cast<Kind>(index);
    return index == kDocument ? Kind::Node : host::classify(index);
}

// An owning handle to one script value.
class Value {
public:
    constexpr Value() = default;
    constexpr explicit Value(Index index) : index_(index) {}
    Value(Value&& other) noexcept : index_(std::exchange(other.index_, kUndefined)) {}
    Value& operator=(Value&& other) noexcept {
        if (this != &other) {
            reset();
            index_ = std::exchange(other.index_, kUndefined);
        }
        return *this;
    }
    Value(const Value&) = delete;
    Value& operator=(const Value&) = delete;
    ~Value() { reset(); }

    static Value undefined() { return Value(kUndefined); }
    static Value null() { return Value(kNull); }
    static Value boolean(bool b) { return Value(b ? kTrue : kFalse); }
    // A fresh handle to a value that someone else owns.
    static Value borrow(Index index) { return Value(index < kFirstOwned ? index : host::clone(index)); }

    Index get() const { return index_; }
    Index release() { return std::exchange(index_, kUndefined); }
    Value clone() const { return borrow(index_); }
    Kind kind() const { return kind_of(index_); }

private:
    void reset() {
        if (index_ >= kFirstOwned) release_index(std::exchange(index_, kUndefined));
    }
    Index index_ = kUndefined;
};

// The outcome of an operation that may run page code: the value, or what was thrown.
template <typename T>
using Result = std::expected<T, Value>;
using Status = Result<void>;

// Turns the answer of a host operation into a Result, collecting a pending exception.
inline Result<Value> checked(Index answer) {
    if (answer == kThrew) return std::unexpected(Value(host::take_exception()));
    return Value(answer);
}
// The answer of a read whose throw counts as undefined; the exception is dropped.
inline Value or_undefined(Index answer) {
    if (answer == kThrew) {
        Value dropped(host::take_exception());
        return Value::undefined();
    }
    return Value(answer);
}
inline Status checked_status(Index answer) {
    if (answer == kThrew) return std::unexpected(Value(host::take_exception()));
    return {};
}

// The length of an array, read once; a throwing read (a proxy) is the error.
inline Result<std::uint32_t> array_length(Index array) {
    double length = host::array_length(array);
    if (length < 0) return std::unexpected(Value(host::take_exception()));
    return static_cast<std::uint32_t>(length);
}

// null and undefined always cross as their fixed indices.
inline bool is_nullish(Index index) { return index == kNull || index == kUndefined; }

inline bool is_object(Kind k) { return k == Kind::Array || k == Kind::Node || k == Kind::Object; }

// The object test of the class helpers and the router (see `instance_of_object`).
inline bool is_instance_of_object(Index index) { return index >= kDocument && host::instance_of_object(index); }

// A named member of a caller's object; a read that throws (a getter, a proxy) counts
// as an absent member.
inline Value member(Index object, Index key) {
    Index answer = host::get(object, key);
    if (answer != kThrew) return Value(answer);
    Value dropped(host::take_exception());
    return Value::undefined();
}

Value text(std::string_view s);
// A script string made once and kept for the life of the instance; for the fixed
// names and texts the framework uses again and again.
Index interned(std::string_view s);
// A struct of interned names, made on first use and kept for the life of the instance.
template <typename Table>
const Table& interned_table() {
    static const Table* table = new Table();
    return *table;
}
// Leaves the outcome of a call that may throw for the front: the value, the error
// value and the error flag, in the area that the `kestro_result` export gives.
void answer(Result<Value> r);
Index* result_area();

// The failure value of the framework's own checks: the message itself, a plain string.
inline std::unexpected<Value> failure(std::string_view message) { return std::unexpected(text(message)); }

// A value and its class in one number, the class times 2^32 plus the index, or a
// negative number when the operation threw; exact in a double, so that the answer
// needs no trip through memory.
inline Result<Value> classified(double answer, Kind& kind) {
    if (answer < 0) return std::unexpected(Value(host::take_exception()));
    auto bits = static_cast<std::uint64_t>(answer);
    kind = static_cast<Kind>(bits >> 32);
    return Value(static_cast<Index>(bits));
}

// Calls page code with null as `this`; whatever it throws comes back as the error.
Result<Value> call(Index fn);
Result<Value> call(Index fn, Index arg);
Result<Value> call(Index fn, Index arg0, Index arg1);
// The same with the class of the result, for callers that test it at once.
inline Result<Value> call_classified(Index fn, Kind& kind) { return classified(host::call_classified(fn), kind); }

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

void console_error(std::string_view message);
void console_error(std::string_view message, Index thrown);

// The UTF-8 bytes of a script string.
class Utf8 {
public:
    explicit Utf8(Index string);
    Utf8(const Utf8&) = delete;
    Utf8& operator=(const Utf8&) = delete;
    ~Utf8();
    std::string_view view() const { return {data_, size_}; }

private:
    // Short texts land here; longer ones in memory the front reserves for them.
    char inline_[64];
    char* data_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace kestro
