/*
 * Checks which paths the file commands may touch and what the commands do within those bounds.
 * FsScopeTest makes a real temporary tree, with an application data folder and a folder outside
 * it, and asks FsScope::admit directly. FsPluginTest uses the same tree but goes through
 * fs_plugin_command with JSON arguments. The files and links are real because admission depends on
 * what is on disk.
 */
#include "platform/fs_scope.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace {

namespace stdfs = std::filesystem;
using nlohmann::json;
using platform::FsScope;
using platform::ScopeLists;

const ScopeLists app_data_scope{
    .allow = {json::object({{"path", "$APPDATA"}}), json::object({{"path", "$APPDATA/**"}})},
    .deny = {},
};

class FsScopeTest : public ::testing::Test {
protected:
    stdfs::path root;
    stdfs::path app_data;
    stdfs::path outside;

    void SetUp() override {
        // mkdtemp writes the final name over the six X characters, so it needs a buffer that it
        // may change.
        std::string pattern = (stdfs::temp_directory_path() / "kestro-scope-XXXXXX").string();
        // Links in the temporary folder's own path are resolved first; admission looks through
        // links, so an unresolved root could make paths inside the tree seem to lie outside it.
        root = stdfs::canonical(mkdtemp(pattern.data()));
        app_data = root / "share" / "org.example.app";
        outside = root / "elsewhere";
        stdfs::create_directories(app_data / "apps" / "a" / "data");
        stdfs::create_directories(outside);
        std::ofstream(outside / "secret.txt") << "secret";
        std::ofstream(outside / "picked.txt") << "picked";
    }
    void TearDown() override { stdfs::remove_all(root); }

    FsScope scope(std::vector<stdfs::path> picked = {}, const ScopeLists& lists = app_data_scope) const {
        return FsScope({&lists}, app_data, std::move(picked));
    }
    std::string p(const stdfs::path& path) const { return path.string(); }
};

TEST_F(FsScopeTest, TheApplicationDataDirectoryAndEverythingBelow) {
    stdfs::create_symlink(outside, app_data / "apps" / "a" / "data" / "link");
    // Starts with the data folder's full name, so a plain prefix comparison that ignores the
    // separator would let it in.
    stdfs::create_directories(root / "share" / "org.example.app-other");
    FsScope s = scope();
    struct Case {
        std::string path;
        bool admitted;
    };
    // A path need not exist to be admitted, as new/deep.txt shows. A "." step is accepted, but
    // ".." is refused wherever it leads: app_data/apps/.. is app_data itself, which the first case
    // admits. The path through "link" is refused because the link's target lies outside.
    const Case cases[] = {
        {p(app_data), true},
        {p(app_data / "apps"), true},
        {p(app_data / "apps" / "a" / "data" / "new" / "deep.txt"), true},
        {p(app_data / ".kestro-hidden"), true},
        {p(app_data) + "/apps/./a", true},
        {p(outside / "secret.txt"), false},
        {p(root / "share" / "org.example.app-other" / "f"), false},
        {p(app_data) + "/apps/../../elsewhere/secret.txt", false},
        {p(app_data) + "/apps/..", false},
        {p(app_data / "apps" / "a" / "data" / "link" / "secret.txt"), false},
        {"apps/a", false},
        {"", false},
        {"/", false},
    };
    for (const Case& c : cases) EXPECT_EQ(s.admit(c.path).has_value(), c.admitted) << c.path;
    EXPECT_EQ(s.admit(p(outside / "secret.txt")).error(), "forbidden path: " + p(outside / "secret.txt"));
}

TEST_F(FsScopeTest, PickedFilesAndFoldersJoinTheScope) {
    stdfs::create_directories(outside / "folder" / "inner");
    // A picked folder brings in what lies below it, a picked file just itself; names that merely
    // begin the same, such as folder2, stay out.
    FsScope s = scope({outside / "picked.txt", outside / "folder"});
    EXPECT_TRUE(s.admit(p(outside / "picked.txt")).has_value());
    EXPECT_TRUE(s.admit(p(outside / "folder" / "inner" / "x")).has_value());
    EXPECT_FALSE(s.admit(p(outside / "secret.txt")).has_value());
    EXPECT_FALSE(s.admit(p(outside / "picked.txt2")).has_value());
    EXPECT_FALSE(s.admit(p(outside / "folder2")).has_value());
}

TEST_F(FsScopeTest, WithoutAnApplicationDataDirectoryItsPatternsAdmitNothing) {
    FsScope s({&app_data_scope}, "", {});
    for (const stdfs::path& path : {stdfs::path("/"), app_data, outside / "secret.txt"}) {
        EXPECT_FALSE(s.admit(p(path)).has_value()) << path;
    }
}

TEST_F(FsScopeTest, DeniedValuesWinAndUnknownVariablesAdmitNothing) {
    ScopeLists lists = app_data_scope;
    lists.deny.push_back(json::object({{"path", "$APPDATA/apps/*/data/private/**"}}));
    lists.allow.push_back(json::object({{"path", "$HOME/**"}}));
    FsScope s = scope({}, lists);
    EXPECT_TRUE(s.admit(p(app_data / "apps" / "a" / "data" / "public.txt")).has_value());
    EXPECT_FALSE(s.admit(p(app_data / "apps" / "a" / "data" / "private" / "x")).has_value());
    EXPECT_FALSE(s.admit(p(outside / "secret.txt")).has_value());
}

// The failure text, or "" for a success.
std::string error_of(const std::expected<std::string, std::string>& result) {
    return result.has_value() ? "" : result.error();
}

class FsPluginTest : public FsScopeTest {
protected:
    // The outer optional is empty when the plugin has no such command; the expected inside holds
    // JSON text or the failure text.
    std::optional<std::expected<std::string, std::string>> run(std::string_view command, const json& args) {
        return platform::fs_plugin_command(command, args, scope());
    }
    std::string ok(std::string_view command, const json& args) {
        auto result = run(command, args);
        // A failed EXPECT does not stop the function, so the return below checks again before it
        // dereferences.
        EXPECT_TRUE(result && result->has_value()) << command << ' ' << args.dump() << ": "
                                                   << (result && !result->has_value() ? result->error() : "");
        return result && result->has_value() ? **result : "";
    }
};

TEST_F(FsPluginTest, CommandsInsideTheScope) {
    // The steps build on each other, so their order matters. The text replaces the three bytes
    // written first, and stat again finds a size of 3, as é takes two bytes in UTF-8.
    std::string file = p(app_data / "apps" / "a" / "data" / "f.bin");
    EXPECT_EQ(ok("write_file", {{"path", file}, {"data", json::array({1, 2, 255})}}), "null");
    EXPECT_EQ(ok("read_file", {{"path", file}}), "[1,2,255]");
    EXPECT_EQ(ok("write_text_file", {{"path", file}, {"data", "h\u00e9"}}), "null");
    EXPECT_EQ(ok("read_text_file", {{"path", file}}), "\"h\u00e9\"");
    EXPECT_EQ(ok("exists", {{"path", file}}), "true");
    EXPECT_EQ(ok("exists", {{"path", file + ".no"}}), "false");
    std::string folder = p(app_data / "apps" / "a" / "data" / "d" / "e");
    EXPECT_FALSE(run("mkdir", {{"path", folder}})->has_value());  // no parent, not recursive
    EXPECT_EQ(ok("mkdir", {{"path", folder}, {"options", {{"recursive", true}}}}), "null");
    EXPECT_EQ(ok("read_dir", {{"path", p(app_data / "apps" / "a" / "data")}}),
              R"([{"name":"d","is_directory":true,"is_file":false,"is_symlink":false},)"
              R"({"name":"f.bin","is_directory":false,"is_file":true,"is_symlink":false}])");
    // Compared only up to mtime, whose value changes from run to run.
    EXPECT_TRUE(ok("stat", {{"path", file}}).starts_with(R"({"is_directory":false,"is_file":true,"is_symlink":false,"size":3,"mtime":)"));
    EXPECT_FALSE(run("remove", {{"path", p(app_data / "apps" / "a" / "data" / "d")}})->has_value());  // not empty
    EXPECT_EQ(ok("remove", {{"path", p(app_data / "apps" / "a" / "data" / "d")}, {"options", {{"recursive", true}}}}),
              "null");
    EXPECT_FALSE(stdfs::exists(app_data / "apps" / "a" / "data" / "d"));
}

TEST_F(FsPluginTest, PathsOutsideTheScopeAreRefusedBeforeAnythingHappens) {
    std::string target = p(outside / "secret.txt");
    // The target is an existing file, so a missing one cannot be the cause. Even exists gives the
    // refusal instead of true or false, and so does not reveal what is there.
    for (const char* command : {"read_file", "read_text_file", "exists", "stat", "read_dir", "remove"}) {
        auto result = run(command, {{"path", target}});
        ASSERT_TRUE(result.has_value()) << command;
        EXPECT_EQ(error_of(*result), "forbidden path: " + target) << command;
    }
    auto written = run("write_text_file", {{"path", target}, {"data", "overwritten"}});
    EXPECT_EQ(error_of(*written), "forbidden path: " + target);
    // Read back from disk, as the error texts alone would not show that remove and the write left
    // the file as it was.
    std::ifstream in(outside / "secret.txt");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "secret");
}

TEST_F(FsPluginTest, CommandsThePluginDoesNotHave) {
    // An empty optional means the command is not the plugin's, unlike an error inside it, which
    // the last check gets for a missing argument. "read" shows that names must match in full.
    for (const char* command : {"copy_file", "rename", "truncate", "create", "read", "fstat", ""}) {
        EXPECT_FALSE(run(command, {{"path", p(app_data)}}).has_value()) << command;
    }
    EXPECT_EQ(error_of(*run("read_file", json::object())), "command fs|read_file: missing argument path");
}

}  // namespace
