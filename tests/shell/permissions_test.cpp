/*
 * Tests the permission rules from the resolved grant down to single glob patterns. The first tests
 * check the size and content of the main window's grant and then ask the finished authority about
 * particular callers. A hand-built grant covers denials, remote addresses and scopes, which the
 * main window's grant does not use. The last tests cover GlobPattern, the type in which grant
 * entries hold their window, web view and address patterns. The key helpers and the constant
 * callers are shared by the authority tests.
 */
#include "shell/permissions.hpp"

#include <gtest/gtest.h>

#include <set>

namespace {

using platform::Caller;
using platform::CommandKey;
using platform::GlobPattern;

// Splits at the first bar: "window|minimize" gives "window" and "minimize". Without a bar, find
// returns npos and npos + 1 wraps to 0, so both parts would be the whole key.
CommandKey platform_key(const std::string& key) {
    auto bar = key.find('|');
    return CommandKey{key, key.substr(0, bar), key.substr(bar + 1), false};
}
CommandKey own_key(const std::string& name) { return CommandKey{name, "", name, true}; }

// The callers vary one thing at a time: the second changes both labels, the third just the web
// view label, the fourth the address and the local flag.
const Caller local_main{"main", "main", "kestro://localhost/index.html", true};
const Caller local_other_window{"second", "second", "kestro://localhost/index.html", true};
const Caller local_other_webview{"main", "inner", "kestro://localhost/index.html", true};
const Caller remote_main{"main", "main", "http://127.0.0.1:43210/app/index.html", false};

TEST(MainWindowGrantTest, ShapeOfTheResolvedGrant) {
    platform::ResolvedGrant grant = shell::main_window_grant();
    // Counts distinct keys, while the total further down counts entries. Five keys have two
    // entries each, so 112 + 5 = 117.
    EXPECT_EQ(grant.allowed.size(), 112u);
    std::size_t entries = 0;
    std::set<std::string> twice;
    for (const auto& [key, list] : grant.allowed) {
        entries += list.size();
        // Looks for exactly two entries; a key with three would show up in the total but not in
        // this set.
        if (list.size() == 2) twice.insert(key);
        for (const platform::GrantEntry& entry : list) {
            EXPECT_FALSE(entry.remote_url.has_value()) << key;
            // Must stop the test on a mismatch, since the next line reads windows[0].
            ASSERT_EQ(entry.windows.size(), 1u) << key;
            EXPECT_EQ(entry.windows[0].text(), "main");
            // With no web view patterns, the window label alone decides, which is why another web
            // view inside "main" is accepted in the next test.
            EXPECT_TRUE(entry.webviews.empty());
            EXPECT_FALSE(entry.scope_id.has_value());
        }
    }
    EXPECT_EQ(entries, 117u);
    EXPECT_EQ(twice, (std::set<std::string>{"fs|exists", "fs|mkdir", "fs|read_dir", "fs|read_file",
                                            "fs|read_text_file"}));
    EXPECT_TRUE(grant.denied.empty());
    EXPECT_TRUE(grant.command_scopes.empty());
    EXPECT_FALSE(grant.own_commands_need_grant);
    ASSERT_EQ(grant.global_scopes.size(), 1u);
    const platform::ScopeLists& fs_scope = grant.global_scopes.at("fs");
    // The first path is the folder itself, the second everything below it. The variable is still
    // unexpanded in the grant.
    EXPECT_EQ(nlohmann::json(fs_scope.allow).dump(), R"([{"path":"$APPDATA"},{"path":"$APPDATA/**"}])");
    EXPECT_TRUE(fs_scope.deny.empty());

    std::map<std::string, int> per_part;
    // Groups the keys by the text before the bar. The expected numbers add up to the 112 keys
    // above, so adding a command means changing both places.
    for (const auto& [key, list] : grant.allowed) ++per_part[key.substr(0, key.find('|'))];
    EXPECT_EQ(per_part, (std::map<std::string, int>{{"app", 8}, {"dialog", 1}, {"event", 4}, {"fs", 15},
                                                    {"image", 5}, {"menu", 22}, {"path", 8}, {"resources", 1},
                                                    {"tray", 12}, {"webview", 4}, {"window", 32}}));
}

TEST(MainWindowGrantTest, WhoMayCallWhat) {
    auto authority = shell::make_permission_authority();
    struct Case {
        CommandKey key;
        // A reference is enough because the rows name constants at namespace scope, which outlive
        // the table.
        const Caller& caller;
        bool allowed;
    };
    const Case cases[] = {
        // What the launcher page calls.
        {platform_key("window|minimize"), local_main, true},
        {platform_key("window|toggle_maximize"), local_main, true},
        {platform_key("window|internal_toggle_maximize"), local_main, true},
        {platform_key("window|close"), local_main, true},
        {platform_key("window|start_dragging"), local_main, true},
        {platform_key("dialog|open"), local_main, true},
        {platform_key("event|listen"), local_main, true},
        {own_key("get_server_port"), local_main, true},
        // A key granted twice, and the two file-system keys that name no command.
        {platform_key("fs|read_file"), local_main, true},
        {platform_key("fs|read"), local_main, true},
        {platform_key("fs|fstat"), local_main, true},
        // Outside the grant.
        {platform_key("dialog|save"), local_main, false},
        {platform_key("dialog|message"), local_main, false},
        {platform_key("window|set_title"), local_main, false},
        {platform_key("window|hide"), local_main, false},
        {platform_key("fs|copy_file"), local_main, false},
        {platform_key("fs|rename"), local_main, false},
        {platform_key("fs|create"), local_main, false},
        {platform_key("fs|truncate"), local_main, false},
        {platform_key("Window|minimize"), local_main, false},
        {platform_key("nothing|at_all"), local_main, false},
        // Another origin gets nothing, the program's own commands included.
        {platform_key("window|minimize"), remote_main, false},
        {own_key("get_server_port"), remote_main, false},
        {own_key("fs_read_file"), remote_main, false},
        // Another window: no platform command, but the program's own from a local page.
        {platform_key("window|minimize"), local_other_window, false},
        {own_key("list_apps"), local_other_window, true},
        // Another web view inside the window "main" is granted through the window.
        {platform_key("window|minimize"), local_other_webview, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(authority->allows(c.key, c.caller), c.allowed) << c.key.key << " from " << c.caller.url << " in "
                                                                 << c.caller.window_label;
    }
}

TEST(ResolvedAuthorityTest, DeniedRemoteAndScopedEntries) {
    // Dereferences the parse result unchecked, so it may be used only with well-formed patterns.
    auto pattern = [](const char* text) { return *GlobPattern::parse(text); };
    platform::ResolvedGrant grant;
    // The fields of an entry are, in order, the remote address pattern, the window patterns, the
    // web view patterns and the scope number.
    grant.allowed["window|title"] = {platform::GrantEntry{std::nullopt, {pattern("main")}, {}, std::nullopt}};
    grant.denied["window|title"] = {platform::GrantEntry{std::nullopt, {pattern("*")}, {}, std::nullopt}};
    grant.denied["get_server_port"] = {platform::GrantEntry{std::nullopt, {pattern("*")}, {}, std::nullopt}};
    // Two entries for one key: the first is for remote pages whose address fits and whose window
    // is "main", the second for local pages in a web view named "view-" plus anything.
    grant.allowed["path|join"] = {
        platform::GrantEntry{pattern("http://127.0.0.1:*/trusted/*"), {pattern("main")}, {}, 7},
        platform::GrantEntry{std::nullopt, {}, {pattern("view-*")}, std::nullopt},
    };
    platform::ResolvedAuthority authority(std::move(grant));

    // Denied wins over allowed, and over the own-command pass.
    EXPECT_FALSE(authority.allows(platform_key("window|title"), local_main));
    EXPECT_FALSE(authority.allows(own_key("get_server_port"), local_main));
    // The control for the check above: an own command without a denial still passes for the same
    // caller, with no allowed entry.
    EXPECT_TRUE(authority.allows(own_key("list_apps"), local_main));

    Caller trusted{"main", "main", "http://127.0.0.1:5000/trusted/page.html", false};
    Caller untrusted{"main", "main", "http://127.0.0.1:5000/other/page.html", false};
    // The window label "side" fits no pattern, so this caller gets through on its web view label
    // alone.
    Caller local_view{"side", "view-1", "kestro://localhost/", true};
    EXPECT_TRUE(authority.allows(platform_key("path|join"), trusted));
    EXPECT_FALSE(authority.allows(platform_key("path|join"), untrusted));
    EXPECT_TRUE(authority.allows(platform_key("path|join"), local_view));
    EXPECT_FALSE(authority.allows(platform_key("path|join"), local_main));  // neither label fits the local entry

    // Returns the entries that fit the caller, not just a yes or no. The local entry is left out
    // for this remote page, and scope number 7 shows that the address entry was the one found.
    auto matched = authority.matching_entries("path|join", trusted);
    ASSERT_EQ(matched.size(), 1u);
    EXPECT_EQ(matched[0]->scope_id, 7u);
}

// A pattern must cover the whole text, so "main" rejects "main2". A question mark stands for one
// character, not one byte, as "é" shows. A closing bracket right after the opening one is a member
// of the set, and a backslash makes the following star literal.
TEST(GlobPatternTest, WholeTextMatchingWithCase) {
    struct Case {
        const char* pattern;
        const char* text;
        bool matches;
    };
    const Case cases[] = {
        {"main", "main", true},        {"main", "Main", false},       {"main", "main2", false},
        {"main", "mai", false},        {"main", "", false},           {"*", "", true},
        {"*", "any label", true},      {"ma?n", "main", true},        {"ma?n", "man", false},
        {"[mn]ain", "nain", true},     {"[!m]ain", "main", false},    {"[a-c]x", "bx", true},
        {"[]]", "]", true},            {"m\\*", "m*", true},          {"m\\*", "mx", false},
        {"*-view", "a-b-view", true},  {"é?", "éx", true},            {"?", "é", true},
        {"a*b*c*d", "aXbYcZd", true},  {"a*b*c*d", "aXbYcZ", false},
    };
    for (const Case& c : cases) {
        auto pattern = GlobPattern::parse(c.pattern);
        // The pattern is dereferenced on the next line, so a failed parse has to end the test
        // here.
        ASSERT_TRUE(pattern.has_value()) << c.pattern;
        EXPECT_EQ(pattern->matches(c.text), c.matches) << c.pattern << " ~ " << c.text;
    }
    // An unclosed set, a backslash with nothing after it and a reversed range are refused at
    // parsing, before any text is matched.
    for (const char* bad : {"[abc", "main\\", "[z-a]"}) EXPECT_FALSE(GlobPattern::parse(bad).has_value()) << bad;
}

TEST(GlobPatternTest, PathPatterns) {
    using enum GlobPattern::Separators;
    auto below = *GlobPattern::parse("/home/u/app/**", Path);
    auto one = *GlobPattern::parse("/home/u/app/*", Path);
    EXPECT_TRUE(below.matches("/home/u/app/apps/x/data/f.txt"));
    EXPECT_TRUE(below.matches("/home/u/app/.hidden"));
    EXPECT_FALSE(below.matches("/home/u/application/f"));
    EXPECT_TRUE(one.matches("/home/u/app/f"));
    EXPECT_FALSE(one.matches("/home/u/app/d/f"));
    // A folder name with pattern characters is taken literally once escaped.
    auto odd = *GlobPattern::parse(GlobPattern::escape("/tmp/[x]*") + "/**", Path);
    // Unescaped, [x] would be a set containing x and the star a wildcard, so "/tmp/x/f" would
    // match. The second check rules that out.
    EXPECT_TRUE(odd.matches("/tmp/[x]*/f"));
    EXPECT_FALSE(odd.matches("/tmp/x/f"));
}

}  // namespace
