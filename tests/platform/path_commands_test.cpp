/*
 * Runs platform::path_command on JSON arguments and compares the answers as text. One table covers
 * the text operations, the base directory lookup and the error messages; answer() folds the
 * possible outcomes into one string, so a row can expect a value, an error or a refusal.
 */
#include "platform/path_commands.hpp"

#include <gtest/gtest.h>

namespace {

using nlohmann::json;

// The AppData rows expect this folder as their root.
const platform::PathBases bases{std::filesystem::path("/data/org.example.app"), "org.example.app"};

std::string answer(std::string_view command, const json& args) {
    // The result is an optional around an expected: empty outside means the command is not a path
    // function, an inner value is JSON text, hence the quotes in the expected strings, and an
    // inner error is a message.
    auto result = platform::path_command(command, args, bases);
    if (!result) return "<not a path function>";
    return result->has_value() ? **result : "error: " + result->error();
}

TEST(PathCommandsTest, TextOperations) {
    struct Case {
        const char* command;
        json args;
        const char* answer;
    };
    // In `../a/../../b` the `a` cancels against the next `..`, which leaves `../../b`; at the root
    // a `..` has nowhere to go, so `/../a` gives `/a`. In resolve the later absolute `/a` discards
    // `/x`.
    const Case cases[] = {
        {"basename", {{"path", "/a/b/c.txt"}}, R"("c.txt")"},
        {"basename", {{"path", "/a/b/"}}, R"("b")"},
        {"basename", {{"path", "/a/b/c.txt"}, {"ext", ".txt"}}, R"("c")"},
        {"basename", {{"path", "/"}}, R"("")"},
        {"dirname", {{"path", "/a/b/c.txt"}}, R"("/a/b")"},
        {"dirname", {{"path", "/a"}}, R"("/")"},
        {"dirname", {{"path", "a"}}, R"(".")"},
        {"extname", {{"path", "/a/archive.tar.zip"}}, R"("zip")"},
        {"extname", {{"path", "/a/.zip"}}, R"("")"},
        {"extname", {{"path", "/a/b"}}, R"("")"},
        {"is_absolute", {{"path", "/a"}}, "true"},
        {"is_absolute", {{"path", "a/b"}}, "false"},
        {"normalize", {{"path", "/a//b/./c/../d/"}}, R"("/a/b/d")"},
        {"normalize", {{"path", "../a/../../b"}}, R"("../../b")"},
        {"normalize", {{"path", "/../a"}}, R"("/a")"},
        {"normalize", {{"path", ""}}, R"(".")"},
        {"join", {{"paths", {"/a", "b/", "../c"}}}, R"("/a/c")"},
        {"join", {{"paths", json::array()}}, R"(".")"},
        {"resolve", {{"paths", {"/x", "/a", "b"}}}, R"("/a/b")"},
        {"resolve_directory", {{"directory", "AppData"}, {"path", "apps/x"}}, R"("/data/org.example.app/apps/x")"},
        {"resolve_directory", {{"directory", "AppData"}}, R"("/data/org.example.app")"},
        {"resolve_directory", {{"directory", "Nowhere"}}, "error: unknown base directory: Nowhere"},
        {"join", {{"paths", {"a", 1}}}, "error: command path|join: argument paths must be an array of strings"},
        {"basename", json::object(), "error: command path|basename: missing argument path"},
        {"glob", {{"path", "/a"}}, "<not a path function>"},
    };
    for (const Case& c : cases) EXPECT_EQ(answer(c.command, c.args), c.answer) << c.command << ' ' << c.args.dump();
}

}  // namespace
