/*
 * Keeps the bodies of closures handed to the page in a table of slots and runs them by id.
 * Registering fills a slot and returns a script function made for that id; a later call finds the
 * body through it, and a drop empties the slot for reuse. Plain closures bypass the table: their
 * entry number and payload come back with the call itself.
 */
#include "closures.hpp"

#include <vector>

namespace kestro {
namespace {

struct ClosureTable {
    std::vector<std::unique_ptr<ClosureBody>> slots;
    std::vector<std::uint32_t> free;
};

ClosureTable& table() {
    static ClosureTable* t = new ClosureTable();
    return *t;
}

}  // namespace

Value register_closure(std::unique_ptr<ClosureBody> body, ClosureCall how) {
    ClosureTable& t = table();
    std::uint32_t id;
    // Dropped ids are reused last first: after dropping 3 and then 5, the next closure gets 5.
    if (!t.free.empty()) {
        id = t.free.back();
        t.free.pop_back();
        t.slots[id] = std::move(body);
    } else {
        id = static_cast<std::uint32_t>(t.slots.size());
        t.slots.push_back(std::move(body));
    }
    return Value(how == ClosureCall::MayThrow ? host::throwing_closure(id) : host::closure(id));
}

namespace {
// A function pointer is an index into the module's function table.
std::uint32_t entry_number(PlainEntry entry) { return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(entry)); }
}  // namespace

Value make_plain_closure(PlainEntry entry, std::uint32_t payload) {
    return Value(host::plain_closure(entry_number(entry), payload));
}

Value make_plain_closure_pair(PlainEntry first, PlainEntry second, std::uint32_t payload) {
    return Value(host::plain_closure_pair(entry_number(first), entry_number(second), payload));
}

}  // namespace kestro

extern "C" __attribute__((export_name("kestro_plain_call"))) kestro::Index kestro_plain_call(
    std::uint32_t entry, std::uint32_t payload, kestro::Index arg0, kestro::Kind arg0_kind, kestro::Index arg1) {
    using namespace kestro;
    auto fn = reinterpret_cast<PlainEntry>(static_cast<std::uintptr_t>(entry));
    return fn(payload, Value(arg0), arg0_kind, Value(arg1)).encode();
}

extern "C" __attribute__((export_name("kestro_closure_call"))) kestro::Index kestro_closure_call(
    std::uint32_t id, kestro::Index arg0, kestro::Index arg1) {
    using namespace kestro;
    Value a(arg0), b(arg1);
    ClosureTable& t = table();
    if (id >= t.slots.size() || !t.slots[id]) __builtin_trap();
    // The body stays where it is while it runs: slots are only freed by the page's
    // collector, which cannot drop a function that is being called.
    ClosureBody* body = t.slots[id].get();
    // The answer's index is released to the page, so it is not freed here.
    return body->call(std::move(a), std::move(b)).release();
}

extern "C" __attribute__((export_name("kestro_closure_drop"))) void kestro_closure_drop(std::uint32_t id) {
    using namespace kestro;
    ClosureTable& t = table();
    // A repeated drop must stop here; listing an id twice in `free` would give two closures the
    // same slot.
    if (id >= t.slots.size() || !t.slots[id]) return;
    t.slots[id].reset();
    t.free.push_back(id);
}
