/*
 * Runs list_apps on real folders and compares the ids and names it returns, order included. SetUp
 * gives each folder test a new temporary root with an empty apps folder in it; the test fills that
 * with add_app and write, then calls list(). ManifestName runs one test body over a table of
 * manifest contents. The last test needs no disk and checks only the JSON text made from AppInfo
 * values.
 */
#include "importer/list_apps.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "common/json_text.hpp"
#include "importer/name_order.hpp"

namespace {

namespace stdfs = std::filesystem;
using importer::AppInfo;
using importer::list_apps;

class ListAppsTest : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (stdfs::temp_directory_path() / "list-apps-XXXXXX").string();
        // mkdtemp replaces the X's in place, so it needs a writable string, which then holds the
        // real path. On failure the assertion leaves SetUp before root_ is set, and gtest skips
        // the test body.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        apps_ = root_ / "apps";
        stdfs::create_directory(apps_);
    }
    // remove_all deletes symbolic links themselves and does not follow them.
    void TearDown() override { stdfs::remove_all(root_); }

    static void write(stdfs::path const& path, std::string const& content) {
        // The temporary stream is closed at the end of this statement, so the content is in the
        // file when write returns.
        std::ofstream(path, std::ios::binary) << content;
    }

    // An app folder with an index.html and, when given, a manifest.
    stdfs::path add_app(std::string const& id, std::optional<std::string> const& manifest = std::nullopt) {
        // The id may contain path steps: "../outside" makes a folder in root_, beside apps_.
        auto const dir = apps_ / id;
        stdfs::create_directories(dir);
        write(dir / "index.html", "<p>hi</p>");
        // An empty string still creates an empty manifest file; only nullopt creates none.
        if (manifest) write(dir / ".kestro-desktop.json", *manifest);
        return dir;
    }

    std::vector<AppInfo> list() const { return list_apps(apps_.string()); }

    stdfs::path root_;
    stdfs::path apps_;
};

TEST_F(ListAppsTest, MissingOrUnreadableFolderGivesEmptyList) {
    EXPECT_TRUE(list_apps((root_ / "nothing-here").string()).empty());
    write(root_ / "a-file", "x");
    EXPECT_TRUE(list_apps((root_ / "a-file").string()).empty());
    // SetUp has already made apps_, so this is the case of a folder that exists but is empty.
    EXPECT_TRUE(list().empty());
}

TEST_F(ListAppsTest, ListsOnlyFoldersThatHoldIndexHtml) {
    add_app("plain", R"({"name":"Plain"})");
    write(apps_ / "left-over.zip", "PK");                        // a regular file
    stdfs::create_directory(apps_ / "no-index");                  // a folder without index.html
    // Anything that exists under the name index.html is enough, even a folder, so this one is
    // expected in the list.
    stdfs::create_directories(apps_ / "index-is-folder/index.html");
    stdfs::create_directory(apps_ / "index-dangling");
    stdfs::create_symlink(root_ / "missing", apps_ / "index-dangling/index.html");
    stdfs::create_directory(apps_ / "index-linked");
    write(root_ / "page.html", "x");
    stdfs::create_symlink(root_ / "page.html", apps_ / "index-linked/index.html");

    // Links are judged by what they point to, and listed under their own name.
    add_app("../outside");
    // The target lies outside apps_, so the app can be found only through the link and appears
    // once, as "linked-app".
    stdfs::create_directory_symlink(root_ / "outside", apps_ / "linked-app");
    stdfs::create_symlink(root_ / "missing", apps_ / "dangling");
    stdfs::create_symlink(apps_ / "left-over.zip", apps_ / "link-to-file");

    add_app(".hidden");
    add_app("develop");

    // Only "plain" has a manifest, so the others show their id as name. A leading dot does not
    // hide a folder.
    EXPECT_EQ(list(), (std::vector<AppInfo>{{".hidden", ".hidden"},
                                            {"develop", "develop"},
                                            {"index-is-folder", "index-is-folder"},
                                            {"index-linked", "index-linked"},
                                            {"linked-app", "linked-app"},
                                            {"plain", "Plain"}}));
}

TEST_F(ListAppsTest, FolderNameThatIsNotUtf8GetsReplacementCharacters) {
    add_app("caf\xE9-\xF0\x9F\x98");  // a stray byte, then an emoji cut short
    auto const apps = list();
    ASSERT_EQ(apps.size(), 1u);
    // The three bytes of the unfinished emoji become one replacement character together, not one
    // each.
    EXPECT_EQ(apps[0].id, "caf\uFFFD-\uFFFD");
    EXPECT_EQ(apps[0].name, apps[0].id);
}

struct ManifestCase {
    char const* label;
    // A std::string rather than a char pointer, so that a case can include a NUL byte.
    std::string content;
    std::string name;  // the display name; "=id" for the folder's name
};

// gtest calls this to describe a failing parameter, so the output shows the label and not the raw
// content.
void PrintTo(ManifestCase const& c, std::ostream* os) { *os << c.label; }

// ListAppsTest already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class ManifestName : public ListAppsTest, public testing::WithParamInterface<ManifestCase> {};

TEST_P(ManifestName, GivesTheDisplayName) {
    add_app("the-id", GetParam().content);
    auto const apps = list();
    ASSERT_EQ(apps.size(), 1u);
    EXPECT_EQ(apps[0].id, "the-id");
    // The marker keeps the fallback apart from an empty name, which is a valid result: {"name":""}
    // expects "", while {"name":1} expects "the-id".
    EXPECT_EQ(apps[0].name, GetParam().name == "=id" ? "the-id" : GetParam().name);
}

using namespace std::string_literals;

// A name counts only if the whole file is valid JSON, so text after a complete object discards
// even a readable name. With repeated members the last one decides alone: a number there gives the
// id, not the earlier string.
INSTANTIATE_TEST_SUITE_P(Cases, ManifestName, testing::Values(
    ManifestCase{"as written", R"({"name":"My App"})", "My App"},
    ManifestCase{"json white space around", " \t\r\n{ \"name\" : \" spaced \" }\n\r\t ", " spaced "},
    ManifestCase{"escapes", R"({"name":"a\"b\\c\u00e9\ud83d\ude00\/"})", "a\"b\\c\u00e9\U0001F600/"},
    ManifestCase{"empty name", R"({"name":""})", ""},
    ManifestCase{"other members", R"({"version":[1,{"x":null}],"name":"N","name2":1})", "N"},
    ManifestCase{"repeated member, last wins", R"({"name":"first","name":"last"})", "last"},
    ManifestCase{"repeated member, last not a string", R"({"name":"first","name":1})", "=id"},
    ManifestCase{"empty file", "", "=id"},
    ManifestCase{"only white space", " \n", "=id"},
    ManifestCase{"not utf-8", "{\"name\":\"caf\xE9\"}", "=id"},
    ManifestCase{"text after the value", R"({"name":"x"} x)", "=id"},
    ManifestCase{"two values", R"({"name":"x"}{})", "=id"},
    ManifestCase{"nul after the value", "{\"name\":\"x\"}\0"s, "=id"},
    ManifestCase{"byte order mark", "\xEF\xBB\xBF{\"name\":\"x\"}", "=id"},
    ManifestCase{"form feed is not json white space", "\f{\"name\":\"x\"}", "=id"},
    ManifestCase{"comment", R"(/* c */ {"name":"x"})", "=id"},
    ManifestCase{"trailing comma", R"({"name":"x",})", "=id"},
    ManifestCase{"cut short", R"({"name":"x")", "=id"},
    ManifestCase{"array", R"(["name","x"])", "=id"},
    ManifestCase{"string", R"("x")", "=id"},
    ManifestCase{"no name member", R"({"title":"x"})", "=id"},
    ManifestCase{"name differs in case", R"({"Name":"x"})", "=id"},
    ManifestCase{"number", R"({"name":1})", "=id"},
    ManifestCase{"boolean", R"({"name":true})", "=id"},
    ManifestCase{"null", R"({"name":null})", "=id"},
    ManifestCase{"array value", R"({"name":["x"]})", "=id"},
    ManifestCase{"object value", R"({"name":{"x":"y"}})", "=id"}));

TEST_F(ListAppsTest, ManifestThatIsNoRegularFileGivesTheId) {
    auto const folder = add_app("folder-manifest");
    stdfs::create_directory(folder / ".kestro-desktop.json");
    // A FIFO nobody writes to must not block the listing.
    auto const fifo = add_app("fifo-manifest");
    // Opening a FIFO for reading normally waits for a writer, so a plain open would hang the test
    // instead of failing it.
    ASSERT_EQ(mkfifo((fifo / ".kestro-desktop.json").c_str(), 0644), 0);
    auto const linked = add_app("linked-manifest");
    write(root_ / "manifest.json", R"({"name":"Through a link"})");
    stdfs::create_symlink(root_ / "manifest.json", linked / ".kestro-desktop.json");

    // Lower-cased, "through a link" sorts after both names in f; by raw bytes its capital T would
    // come first.
    EXPECT_EQ(list(), (std::vector<AppInfo>{{"fifo-manifest", "fifo-manifest"},
                                            {"folder-manifest", "folder-manifest"},
                                            {"linked-manifest", "Through a link"}}));
}

TEST_F(ListAppsTest, SortsByDisplayNameNotById) {
    add_app("a", R"({"name":"Zebra"})");
    add_app("b", R"({"name":"\u00c4pfel"})");
    add_app("c", R"({"name":"_tools"})");
    add_app("d", R"({"name":"app 2"})");
    add_app("e", R"({"name":"App"})");
    add_app("f", R"({"name":"App2"})");
    add_app("g", R"({"name":""})");
    std::vector<std::string> names;
    for (auto const& app : list()) names.push_back(app.name);
    // The keys compare by their bytes after lower-casing: the empty name, then "_" (0x5F) before
    // "a" (0x61), "app 2" before "app2" because a space precedes a digit, and the non-ASCII name
    // last.
    EXPECT_EQ(names, (std::vector<std::string>{"", "_tools", "App", "app 2", "App2", "Zebra", "\u00C4pfel"}));
}

// Names whose keys are equal keep the order in which the folder was enumerated. Enough
// apps that an unstable sort would visibly reorder them.
TEST_F(ListAppsTest, EqualKeysKeepEnumerationOrder) {
    // Seven spellings but three keys. Over 42 apps each spelling occurs 6 times, giving 18 names
    // for alpha, 12 for beta and 12 for the Greek key.
    std::vector<std::string> const variants = {"Beta", "alpha", "Alpha", "ALPHA", "beta",
                                               "\u03b1\u03c2", "\u0391\u03a3"};
    for (int i = 0; i < 42; ++i) {
        add_app("app-" + std::to_string(i),
                "{\"name\":" + common::json_string(variants[static_cast<std::size_t>(i) % variants.size()]) + "}");
    }
    std::vector<std::string> enumerated;
    // This order is up to the file system. It is read after the last app is added, so that it
    // matches what list_apps meets.
    for (auto const& entry : stdfs::directory_iterator(apps_)) enumerated.push_back(entry.path().filename());

    auto const apps = list();
    ASSERT_EQ(apps.size(), 42u);
    for (std::string const key : {"alpha", "beta", "\u03B1\u03C2"}) {
        std::vector<std::string> listed, expected;
        for (auto const& app : apps) {
            if (importer::to_lower_full(app.name) == key) listed.push_back(app.id);
        }
        // Filtering the enumeration down to the listed ids gives the order a stable sort must keep
        // within this key.
        for (auto const& id : enumerated) {
            if (std::find(listed.begin(), listed.end(), id) != listed.end()) expected.push_back(id);
        }
        EXPECT_EQ(listed, expected) << key;
    }
    EXPECT_EQ(importer::to_lower_full(apps.front().name), "alpha");
    // The 18 alpha names fill indexes 0 to 17, so beta starts at 18.
    EXPECT_EQ(importer::to_lower_full(apps[18].name), "beta");
    EXPECT_EQ(importer::to_lower_full(apps.back().name), "\u03B1\u03C2");
}

TEST(AppInfoJson, IsCompactWithIdThenName) {
    AppInfo const app{"My-App", "say \"hi\"\\\t/\u00E9\x01\x7F"};
    // Quote, backslash, tab and 0x01 are escaped; the slash, the accented letter and 0x7F go out
    // unchanged.
    EXPECT_EQ(importer::to_json(app), "{\"id\":\"My-App\",\"name\":\"say \\\"hi\\\"\\\\\\t/\u00E9\\u0001\x7F\"}");
    std::vector<AppInfo> const apps{{"a", "A"}, {"b", "B"}};
    EXPECT_EQ(importer::to_json(apps), R"([{"id":"a","name":"A"},{"id":"b","name":"B"}])");
    EXPECT_EQ(importer::to_json(std::vector<AppInfo>{}), "[]");
}

}  // namespace
