/*
 * Drives shell::run_command with a command name and JSON arguments and compares the exact JSON or
 * error text that comes back. The answer has two layers: an empty optional means the name was not
 * taken at all, while an error inside a filled one means the command was recognised and then
 * refused its arguments or failed. Tests put files under the scratch data folder first and often
 * read the disk again afterwards, so the effect is checked along with the answer. The expected
 * strings are compared whole, so key order, spacing and punctuation of the answers count too.
 */
#include "shell/commands.hpp"

#include <gtest/gtest.h>

#include <regex>

#include "common/os_error.hpp"
#include "scratch.hpp"

namespace {

using nlohmann::json;
using shell::AppState;
using shell::CommandResult;
using shell::DevelopMode;
using shell_test::read_all;
using shell_test::write_all;

// GoogleTest builds a new fixture for each TEST_F, so edits to the state and files written by one
// test do not reach the next through these members.
class CommandsTest : public ::testing::Test {
protected:
    shell_test::ScratchAppData app;
    // The absent title shows up as null in the JSON of get_develop_mode, and 4242 is the port that
    // get_server_port must answer.
    AppState state{DevelopMode{"http://localhost:5173/", std::nullopt}, 4242};

    // The environment gets a pointer to the fixture's state, not a copy, so a test can edit the
    // state between two calls and see the edit in the next answer.
    std::optional<CommandResult> run(std::string_view name, const json& args = json::object()) {
        return shell::run_command(name, args, shell::CommandEnvironment{&state, app});
    }
    // Uses EXPECT with an early return because ASSERT macros only work in functions returning
    // void. Without the return, an unhandled name would dereference an empty optional. The
    // streamed error is only evaluated when the check fails, which is when there is an error to
    // read.
    std::string succeeds(std::string_view name, const json& args = json::object()) {
        auto result = run(name, args);
        EXPECT_TRUE(result.has_value()) << name << " was not handled";
        if (!result) return {};
        EXPECT_TRUE(result->has_value()) << name << " failed: " << result->error();
        return result->has_value() ? (*result)->json() : "";
    }
    // The mirror of succeeds: an unexpected success is reported with its JSON, and the empty
    // string returned then also fails a comparison with a non-empty message.
    std::string fails(std::string_view name, const json& args = json::object()) {
        auto result = run(name, args);
        EXPECT_TRUE(result.has_value()) << name << " was not handled";
        if (!result) return {};
        EXPECT_FALSE(result->has_value()) << name << " succeeded with " << (*result)->json();
        return result->has_value() ? "" : result->error();
    }
};

// Matching is exact: case, a space at either end, a hyphen for an underscore or a missing last
// letter makes a name unknown. So does window|minimize, which is a platform command.
TEST_F(CommandsTest, OnlyTheThirteenExactNamesAreHandled) {
    for (const char* name : {"List_apps", "list_apps ", "list-apps", "LIST_APPS", "list_app", " list_apps", "",
                             "fs_readFile", "window|minimize"}) {
        EXPECT_FALSE(run(name).has_value()) << '"' << name << '"';
    }
    // A declined name runs nothing, not even the apps folder's creation.
    EXPECT_FALSE(shell_test::stdfs::exists(app.apps()));
    // Called without arguments, the import and fs commands refuse for a missing argument, yet the
    // outer optional is filled. That is all this loop asks for: recognised, not successful.
    for (const char* name : {"get_server_port", "get_develop_mode", "list_apps", "import_zip", "fs_read_file",
                             "fs_read_text", "fs_write_file", "fs_write_text", "fs_remove", "fs_exists",
                             "fs_read_dir", "fs_mkdir", "fs_stat"}) {
        EXPECT_TRUE(run(name).has_value()) << name;
    }
}

// Arguments are checked in a fixed order, appId, then path, then recursive or data, and the first
// bad one is reported. Keys are case-sensitive, so appid counts as missing. An explicit null is
// told apart from both a missing key and another wrong type by its ending, ", not null".
TEST_F(CommandsTest, TheFirstArgumentThatCannotBeTakenIsNamed) {
    struct Case {
        const char* command;
        json args;
        const char* error;
    };
    const Case cases[] = {
        {"fs_read_file", json::object(), "command fs_read_file: missing argument appId"},
        {"fs_read_file", {{"appId", "a"}}, "command fs_read_file: missing argument path"},
        {"fs_read_file", {{"appId", 7}, {"path", "x"}}, "command fs_read_file: argument appId must be a string"},
        {"fs_exists", {{"appId", nullptr}, {"path", "x"}},
         "command fs_exists: argument appId must be a string, not null"},
        {"fs_stat", {{"appid", "a"}, {"path", "x"}}, "command fs_stat: missing argument appId"},
        {"fs_mkdir", {{"appId", "a"}, {"path", "d"}}, "command fs_mkdir: missing argument recursive"},
        {"fs_mkdir", {{"appId", "a"}, {"path", "d"}, {"recursive", nullptr}},
         "command fs_mkdir: argument recursive must be a boolean, not null"},
        {"fs_remove", {{"appId", "a"}, {"path", "d"}}, "command fs_remove: missing argument recursive"},
        {"fs_remove", {{"appId", "a"}, {"path", "d"}, {"recursive", "true"}},
         "command fs_remove: argument recursive must be a boolean"},
        {"fs_remove", {{"appId", "a"}, {"path", "d"}, {"recursive", 1}},
         "command fs_remove: argument recursive must be a boolean"},
        {"fs_write_text", {{"appId", "a"}, {"path", "f"}, {"data", json::array({104, 105})}},
         "command fs_write_text: argument data must be a string"},
        {"import_zip", json::object(), "command import_zip: missing argument path"},
        {"import_zip", {{"Path", "/tmp/a.zip"}}, "command import_zip: missing argument path"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fails(c.command, c.args), c.error) << c.command << ' ' << c.args.dump();
    }
    // None of them reached its action: no data folder was made.
    EXPECT_FALSE(shell_test::stdfs::exists(app.apps() / "a"));
}

TEST_F(CommandsTest, BytesThatAreNotAllIntegersFrom0To255WriteNothing) {
    // The file starts with known content so that a truncation or partial write before the refusal
    // would show at the end.
    write_all(app.data_of("a") / "f.bin", "keep");
    // In the first array 1 is valid and 256 is not, so the whole array has to be checked before
    // anything is written. 1.0 is refused although its value is whole, because JSON holds it as a
    // floating-point number.
    for (const json& data : {json::array({1, 256}), json::array({-1}), json::array({"1"}), json::array({1.0}),
                             json::array({json::array({1})}), json::array({nullptr}), json("AQI="), json(nullptr),
                             json::object()}) {
        EXPECT_EQ(fails("fs_write_file", {{"appId", "a"}, {"path", "f.bin"}, {"data", data}}),
                  data.is_null() ? "command fs_write_file: argument data must be an array of integers from 0 to "
                                   "255, not null"
                                 : "command fs_write_file: argument data must be an array of integers from 0 to 255")
            << data.dump();
        EXPECT_FALSE(shell_test::stdfs::exists(app.data_of("a") / "f"));
    }
    EXPECT_EQ(read_all(app.data_of("a") / "f.bin"), "keep");
}

TEST_F(CommandsTest, ExtraKeysAreIgnored) {
    // The data value 5 would be refused by a write command, but fs_stat does not take that
    // argument and so never checks its type. The null here means that the path does not exist.
    EXPECT_EQ(succeeds("fs_stat", {{"appId", "a"}, {"path", "none"}, {"recursive", true}, {"data", 5}}), "null");
    EXPECT_EQ(succeeds("get_server_port", {{"port", 1}}), "4242");
}

TEST_F(CommandsTest, WritingAnEmptyArrayTruncates) {
    write_all(app.data_of("a") / "f.bin", "old content");
    // An empty array is valid data, not a missing argument: the file stays and its length becomes
    // 0.
    EXPECT_EQ(succeeds("fs_write_file", {{"appId", "a"}, {"path", "f.bin"}, {"data", json::array()}}), "null");
    EXPECT_EQ(read_all(app.data_of("a") / "f.bin"), "");
    EXPECT_EQ(succeeds("fs_read_file", {{"appId", "a"}, {"path", "f.bin"}}), "[]");
}

TEST_F(CommandsTest, TextAndBytesRoundTrip) {
    EXPECT_EQ(succeeds("fs_write_text", {{"appId", "a"}, {"path", "e.txt"}, {"data", "\u00e9"}}), "null");
    // U+00E9 takes two bytes in UTF-8, 0xC3 and 0xA9, which the byte command then lists as 195 and
    // 169.
    EXPECT_EQ(read_all(app.data_of("a") / "e.txt"), "\xc3\xa9");
    EXPECT_EQ(succeeds("fs_read_file", {{"appId", "a"}, {"path", "e.txt"}}), "[195,169]");
    EXPECT_EQ(succeeds("fs_read_text", {{"appId", "a"}, {"path", "e.txt"}}), "\"\u00e9\"");

    // Nothing made the folder sub beforehand, so the write has to create it. The values sit on the
    // edges: 128 and 255 would turn negative if bytes were read as signed char.
    EXPECT_EQ(succeeds("fs_write_file",
                       {{"appId", "a"}, {"path", "sub/b.bin"}, {"data", json::array({0, 10, 127, 128, 255})}}),
              "null");
    // The length 5 is needed because the first byte is zero; without it the string would end there
    // and be empty.
    EXPECT_EQ(read_all(app.data_of("a") / "sub" / "b.bin"), std::string("\x00\x0a\x7f\x80\xff", 5));
    EXPECT_EQ(succeeds("fs_read_file", {{"appId", "a"}, {"path", "sub/b.bin"}}), "[0,10,127,128,255]");

    // Text with characters that JSON must escape comes back as one valid JSON string.
    succeeds("fs_write_text", {{"appId", "a"}, {"path", "q.txt"}, {"data", "a\"b\\c\n"}});
    EXPECT_EQ(succeeds("fs_read_text", {{"appId", "a"}, {"path", "q.txt"}}), R"("a\"b\\c\n")");
}

TEST_F(CommandsTest, AnswersOfTheFileCommands) {
    // A path that does not exist is an ordinary answer for these two commands, null and false, and
    // not an error.
    EXPECT_EQ(succeeds("fs_stat", {{"appId", "a"}, {"path", "nothing"}}), "null");
    EXPECT_EQ(succeeds("fs_exists", {{"appId", "a"}, {"path", "nothing"}}), "false");
    EXPECT_EQ(succeeds("fs_mkdir", {{"appId", "a"}, {"path", "B/deep"}, {"recursive", true}}), "null");
    write_all(app.data_of("a") / "a.txt", "hi");
    EXPECT_EQ(succeeds("fs_exists", {{"appId", "a"}, {"path", "a.txt"}}), "true");
    // The modification time differs on each run, so only its digits are matched; the size 2 is the
    // length of "hi".
    EXPECT_TRUE(std::regex_match(succeeds("fs_stat", {{"appId", "a"}, {"path", "a.txt"}}),
                                 std::regex(R"(\{"is_directory":false,"is_file":true,"size":2,"mtime":[0-9]+\})")));
    // An empty path lists the data folder itself, one level deep, so deep inside B does not
    // appear. a.txt precedes B, although plain byte order would put the capital letter first.
    EXPECT_EQ(succeeds("fs_read_dir", {{"appId", "a"}, {"path", ""}}),
              R"([{"name":"a.txt","is_directory":false,"is_file":true},)"
              R"({"name":"B","is_directory":true,"is_file":false}])");
    EXPECT_EQ(succeeds("fs_remove", {{"appId", "a"}, {"path", "B"}, {"recursive", true}}), "null");
    EXPECT_FALSE(shell_test::stdfs::exists(app.data_of("a") / "B"));
}

TEST_F(CommandsTest, FailuresOfTheFileOperationsPassUnchanged) {
    // The bytes o and k have indexes 0 and 1, and 0xFF can never occur in UTF-8, hence "index 2"
    // in the expected message.
    write_all(app.data_of("a") / "bad.txt", "ok\xff");
    write_all(app.data_of("a") / "full" / "x", "x");
    struct Case {
        const char* command;
        json args;
        std::string error;
    };
    // The folder full holds a file, so making it again gives EEXIST and removing it without
    // recursive gives ENOTEMPTY. The path " nope " keeps its spaces, which is why two spaces
    // follow the colon in its message.
    const Case cases[] = {
        {"fs_read_file", {{"appId", "a"}, {"path", "missing"}}, common::os_error_text(ENOENT)},
        {"fs_read_file", {{"appId", "a"}, {"path", "../escape"}}, "Path escapes the app data directory."},
        {"fs_read_text", {{"appId", "a"}, {"path", "bad.txt"}}, "invalid utf-8 sequence of 1 bytes from index 2"},
        {"fs_read_dir", {{"appId", "a"}, {"path", " nope "}}, "Directory not found:  nope "},
        {"fs_mkdir", {{"appId", "a"}, {"path", "full"}, {"recursive", false}}, common::os_error_text(EEXIST)},
        {"fs_remove", {{"appId", "a"}, {"path", "full"}, {"recursive", false}}, common::os_error_text(ENOTEMPTY)},
    };
    for (const Case& c : cases) EXPECT_EQ(fails(c.command, c.args), c.error) << c.command << ' ' << c.args.dump();
}

TEST_F(CommandsTest, TheManagedState) {
    EXPECT_EQ(succeeds("get_server_port"), "4242");
    // The second call shows that reading the port does not use it up.
    EXPECT_EQ(succeeds("get_server_port"), "4242");
    EXPECT_EQ(succeeds("get_develop_mode"), R"({"url":"http://localhost:5173/","title":null})");
    state.develop_mode->title = "Dev \"one\"";
    EXPECT_EQ(succeeds("get_develop_mode"), R"({"url":"http://localhost:5173/","title":"Dev \"one\""})");
    state.develop_mode.reset();
    EXPECT_EQ(succeeds("get_develop_mode"), "null");

    // With a null state pointer the name is still recognised, but the command reports an error
    // instead of a port.
    auto without_state = shell::run_command("get_server_port", json::object(), shell::CommandEnvironment{nullptr, app});
    ASSERT_TRUE(without_state.has_value());
    EXPECT_FALSE(without_state->has_value());
}

TEST_F(CommandsTest, ImportAndListing) {
    EXPECT_EQ(succeeds("list_apps"), "[]");

    std::string not_zip = (app.root() / "notes.txt").string();
    write_all(not_zip, "hello");
    EXPECT_EQ(fails("import_zip", {{"path", not_zip}}), "'" + not_zip + "' is not a .zip file");
    // Asserted first because is_empty throws for a path that does not exist. The refused import
    // must leave no entry behind in the apps folder.
    ASSERT_TRUE(shell_test::stdfs::is_directory(app.apps()));
    EXPECT_TRUE(shell_test::stdfs::is_empty(app.apps()));

    std::string archive = (app.root() / "Hello World.zip").string();
    // The archive's name has a space, while the pattern below allows only letters, digits,
    // underscore and hyphen in the id.
    shell_test::stdfs::copy_file(shell_test::fixture("app.zip"), archive);
    std::string imported = succeeds("import_zip", {{"path", archive}});
    EXPECT_TRUE(std::regex_match(imported, std::regex(R"(\{"id":"[A-Za-z0-9_-]+","name":"[^"]+"\})"))) << imported;
    // The import's answer is reused as it stands, so the listing must spell the entry in exactly
    // the same way and hold no second one.
    EXPECT_EQ(succeeds("list_apps"), "[" + imported + "]");

    std::string missing_index = (app.root() / "empty.zip").string();
    shell_test::stdfs::copy_file(shell_test::fixture("no-index.zip"), missing_index);
    EXPECT_EQ(fails("import_zip", {{"path", missing_index}}), "the zip does not contain an index.html at its root");
}

}  // namespace
