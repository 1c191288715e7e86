/*
 * Joins class names, and turns a variants configuration into a function from props to class text.
 * `cva` reads the config once, in the order base, variants, compound variants, defaults, and moves
 * the result into a closure; each later call runs only `resolve`, which works from that copy and
 * the props. Structural errors in the config surface from `cva`, whereas a single member whose
 * read throws counts as absent, so `resolve` has no error to report. `cx` shares just the
 * flattening and joining steps.
 */
#include "variants.hpp"

#include <algorithm>
#include <string_view>
#include <utility>

#include "closures.hpp"
#include "script_string.hpp"

namespace kestro {

namespace {

struct Names {
    Index base = interned("base");
    Index variants = interned("variants");
    Index compound_variants = interned("compoundVariants");
    Index default_variants = interned("defaultVariants");
    Index class_name = interned("class");
    Index class_name_prop = interned("className");
};

const Names& names() {
    // Built on the first call, so no interning runs during static initialisation, and never freed.
    static const Names* n = new Names();
    return *n;
}

Value joined(const std::vector<Text>& parts) {
    Text out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out.push_back(' ');
        out.append(parts[i].view());
    }
    return out.value();
}

}  // namespace

void collectClassParts(Index value, std::vector<Text>& parts) {
    // Walked with a stack of its own, so that deep nesting cannot exhaust the
    // module's; an array that contains itself is entered once.
    struct Level {
        // Owning the handle keeps the array reachable while its elements are walked.
        Value array;
        std::uint32_t length;
        std::uint32_t next;
    };
    std::vector<Level> path;
    auto take = [&](Value v) {
        Kind k = v.kind();
        if (k == Kind::String) {
            Utf8 part(v.get());
            if (!part.view().empty()) parts.emplace_back(part.view());
            return;
        }
        if (k != Kind::Array) return;
        // Only the arrays still open on the path are compared, so a cycle stops here while a mere
        // repeat does not: with a = ["x"], [a, a] gives "x" twice.
        for (const Level& level : path) {
            if (host::object_is(level.array.get(), v.get())) return;
        }
        // An array whose length or elements cannot be read (a proxy) gives what it can.
        std::uint32_t length = array_length(v.get()).value_or(0);
        // The length is fixed on entry, so elements appended by page code during the walk are not
        // visited.
        path.push_back(Level{std::move(v), length, 0});
    };
    take(Value::borrow(value));
    while (!path.empty()) {
        Level& top = path.back();
        if (top.next == top.length) {
            path.pop_back();
            continue;
        }
        // The index advances before `take` runs: `take` may push a level and reallocate `path`,
        // after which `top` dangles. Advancing first also means that an element whose read throws
        // is skipped, not retried.
        Result<Value> item = checked(host::array_get(top.array.get(), top.next++));
        if (item) take(std::move(*item));
    }
}

Value cx(Value parts) {
    std::vector<Text> list;
    collectClassParts(parts.get(), list);
    return joined(list);
}

namespace {

// One entry of Object.entries: the key, the value and the value's `typeof` class.
struct Entry {
    Value key;
    Value value;
    Kind kind;
};

// Up to 16 entries arrive in one host call. With 20, the first call fills 16, `raw` grows to 20
// and the second call writes the last 4 behind them.
Result<std::vector<Entry>> entries_of(Index object) {
    constexpr std::uint32_t kInline = 16;
    PropEntry first[kInline];
    std::int32_t count = host::entries(object, reinterpret_cast<std::uint32_t*>(first), kInline);
    if (count < 0) return std::unexpected(Value(host::take_exception()));
    std::vector<PropEntry> raw(first, first + std::min<std::uint32_t>(count, kInline));
    if (static_cast<std::uint32_t>(count) > kInline) {
        raw.resize(count);
        // The offset is added before the cast, so it counts whole entries and not 32-bit words.
        host::entries_rest(reinterpret_cast<std::uint32_t*>(raw.data() + kInline));
    }
    std::vector<Entry> out;
    out.reserve(raw.size());
    // Here the raw indices gain owners; a return between the host calls and this loop would leak
    // them.
    for (const PropEntry& e : raw) out.push_back(Entry{Value(e.key), Value(e.value), e.value_kind()});
    return out;
}

// The string-valued entries of an object; `skip` names a key that is left out.
Result<TextMap> string_entries(Index object, std::string_view skip = {}) {
    Result<std::vector<Entry>> all = entries_of(object);
    if (!all) return std::unexpected(std::move(all.error()));
    TextMap map;
    for (const Entry& entry : *all) {
        if (entry.kind != Kind::String) continue;
        Text key = Text::of(entry.key.get());
        // An empty `skip` means that no key is left out, not that the empty key is.
        if (!skip.empty() && key == skip) continue;
        map.set(key.view(), Text::of(entry.value.get()));
    }
    return map;
}

struct Group {
    Text name;
    Value key;  // the name as a script string, to read the props with
    TextMap options;
};

struct Compound {
    Text class_text;
    TextMap conditions;
};

// A snapshot of the config: changing the config object after `cva` returns does not alter the
// resolver.
struct ClassResolver {
    std::vector<Text> base;
    std::vector<Group> variants;
    std::vector<Compound> compoundVariants;
    TextMap defaultVariants;

    Value resolve(Index props) const;
};

// The class of a non-empty string member, appended to `parts`.
void append_class_member(Index props, Index key, std::vector<Text>& parts) {
    Value v = member(props, key);
    // Only a plain string counts here; an array is ignored, unlike in `collectClassParts`.
    if (v.kind() != Kind::String) return;
    Text part = Text::of(v.get());
    if (!part.empty()) parts.push_back(std::move(part));
}

// The order of the output is fixed: base, one option per group in config order, compounds, then
// `class` and `className`. With base "b", size options sm "p1" and lg "p2", and default size "sm",
// props {size: "lg", class: "z"} give "b p2 z", and undefined props give "b p1".
Value ClassResolver::resolve(Index props) const {
    // A copy, because the props overwrite entries and the defaults must survive for the next call.
    TextMap selection = defaultVariants;
    bool props_object = is_instance_of_object(props);
    if (props_object) {
        for (const Group& group : variants) {
            Value v = member(props, group.key.get());
            switch (v.kind()) {
                case Kind::String: selection.set(group.name.view(), Text::of(v.get())); break;
                case Kind::True: selection.set(group.name.view(), Text("true")); break;
                case Kind::False: selection.set(group.name.view(), Text("false")); break;
                // Any other kind, such as undefined, null or a number, leaves the default
                // selected.
                default: break;
            }
        }
    }
    std::vector<Text> parts = base;
    for (const Group& group : variants) {
        const Text* selected = selection.find(group.name.view());
        if (!selected) continue;
        // An option the group lacks adds nothing; it does not fall back to the default.
        if (const Text* option = group.options.find(selected->view())) parts.push_back(*option);
    }
    // Conditions test the selection, defaults included, and not whether the group has such an
    // option. A group with nothing selected fails its condition; a compound without conditions
    // applies on every call.
    for (const Compound& compound : compoundVariants) {
        bool holds = true;
        for (const auto& [group, option] : compound.conditions.entries()) {
            const Text* selected = selection.find(group.view());
            if (!selected || *selected != option) {
                holds = false;
                break;
            }
        }
        if (holds) parts.push_back(compound.class_text);
    }
    if (props_object) {
        append_class_member(props, names().class_name, parts);
        append_class_member(props, names().class_name_prop, parts);
    }
    return joined(parts);
}

Result<std::vector<Group>> parse_variants(Index config) {
    std::vector<Group> groups;
    Value variants = member(config, names().variants);
    if (!is_instance_of_object(variants.get())) return groups;
    Result<std::vector<Entry>> entries = entries_of(variants.get());
    if (!entries) return std::unexpected(std::move(entries.error()));
    for (Entry& entry : *entries) {
        // Braced initialisers run left to right, so the name is read from the key before the key
        // is moved out.
        Group group{Text::of(entry.key.get()), std::move(entry.key), {}};
        // A group whose value is not an object is kept without options: it adds no class itself,
        // but its prop is still read and can satisfy a compound's condition.
        if (is_instance_of_object(entry.value.get())) {
            Result<TextMap> options = string_entries(entry.value.get());
            if (!options) return std::unexpected(std::move(options.error()));
            group.options = std::move(*options);
        }
        groups.push_back(std::move(group));
    }
    return groups;
}

Result<std::vector<Compound>> parse_compound_variants(Index config) {
    std::vector<Compound> compounds;
    Value list = member(config, names().compound_variants);
    // Absent, null and a throwing getter all mean no compounds; any other value that is not an
    // array is an error.
    if (is_nullish(list.get())) return compounds;
    if (list.kind() != Kind::Array) return failure("kestro: cva expects config.compoundVariants to be an array");
    Result<std::uint32_t> length = array_length(list.get());
    if (!length) return std::unexpected(std::move(length.error()));
    for (std::uint32_t i = 0; i < *length; ++i) {
        Result<Value> entry = checked(host::array_get(list.get(), i));
        if (!entry) return std::unexpected(std::move(entry.error()));
        if (!is_instance_of_object(entry->get()))
            return failure("kestro: cva expects every compoundVariants entry to be an object");
        Value class_text = member(entry->get(), names().class_name);
        if (class_text.kind() != Kind::String)
            return failure("kestro: cva expects every compoundVariants entry to have a string `class`");
        // Only `class` is left out, so a string `className` in an entry becomes a condition like
        // any other key.
        Result<TextMap> conditions = string_entries(entry->get(), "class");
        if (!conditions) return std::unexpected(std::move(conditions.error()));
        compounds.push_back(Compound{Text::of(class_text.get()), std::move(*conditions)});
    }
    return compounds;
}

}  // namespace

Result<Value> cva(Value config) {
    if (!is_instance_of_object(config.get())) return failure("kestro: cva expects a config object");
    ClassResolver resolver;
    Value base = member(config.get(), names().base);
    // The base takes whatever `cx` takes, nested arrays included, and unreadable elements are
    // skipped without an error.
    collectClassParts(base.get(), resolver.base);

    Result<std::vector<Group>> variants = parse_variants(config.get());
    if (!variants) return std::unexpected(std::move(variants.error()));
    resolver.variants = std::move(*variants);

    Result<std::vector<Compound>> compounds = parse_compound_variants(config.get());
    if (!compounds) return std::unexpected(std::move(compounds.error()));
    resolver.compoundVariants = std::move(*compounds);

    Value defaults = member(config.get(), names().default_variants);
    if (is_instance_of_object(defaults.get())) {
        Result<TextMap> map = string_entries(defaults.get());
        if (!map) return std::unexpected(std::move(map.error()));
        resolver.defaultVariants = std::move(*map);
    }

    // The closure owns the resolver, and with it the key handles that `resolve` reads the props
    // with. Its second argument is ignored.
    return make_closure([resolver = std::move(resolver)](Value props, Value) {
        return resolver.resolve(props.get());
    });
}

}  // namespace kestro
