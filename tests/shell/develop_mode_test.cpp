/*
 * Checks how command-line arguments are scanned for a develop mode and how such a mode is written
 * as JSON. The two functions are tested separately, each by comparing its result with a literal,
 * and no state passes between the tests.
 */
#include "shell/develop_mode.hpp"

#include <gtest/gtest.h>

namespace {

using shell::DevelopMode;

// One row of the table: the arguments, and the mode they must give, or nullopt where they give
// none.
struct Case {
    std::vector<std::string> args;
    std::optional<DevelopMode> expected;
};

// An option takes the next argument as its value, whatever it looks like. So "--url --develop"
// uses up the flag and gives nullopt. The last repetition wins, but a final "--url" without a
// value cancels an earlier one, while a final "--title" just leaves the title unset.
TEST(ScanDevelopMode, FollowsEveryRuleOfTheCommandLine) {
    const Case cases[] = {
        {{}, std::nullopt},
        {{"--develop", "--url", "A"}, DevelopMode{"A", std::nullopt}},
        {{"--title", "T", "--url", "A", "--develop"}, DevelopMode{"A", "T"}},
        {{"--url", "A", "--develop", "--title", "T"}, DevelopMode{"A", "T"}},
        {{"--url", "A"}, std::nullopt},
        {{"--develop", "--title", "T"}, std::nullopt},
        {{"--develop", "--url"}, std::nullopt},
        {{"--develop", "--url", "A", "--url"}, std::nullopt},
        {{"--develop", "--url", "A", "--url", "B"}, DevelopMode{"B", std::nullopt}},
        {{"--url", "--develop"}, std::nullopt},
        {{"--develop", "--url", "--title"}, DevelopMode{"--title", std::nullopt}},
        {{"--develop", "--url", ""}, DevelopMode{"", std::nullopt}},
        {{"--develop", "--url=A"}, std::nullopt},
        {{"--Develop", "--url", "A"}, std::nullopt},
        {{"--develop", "--URL", "A"}, std::nullopt},
        {{"x", "--develop", "y", "--url", "A", "z", "--title", "T", "w"}, DevelopMode{"A", "T"}},
        {{"--develop", "--url", "A", "--title"}, DevelopMode{"A", std::nullopt}},
        {{"--develop", "--title", "T", "--title", "U", "--url", "A"}, DevelopMode{"A", "U"}},
        {{"--develop", "--url", "A", "--title", "--develop"}, DevelopMode{"A", "--develop"}},
        {{"--develop", "--url", "\xEF\xBF\xBD", "--title", "caf\xC3\xA9"}, DevelopMode{"\xEF\xBF\xBD", "caf\xC3\xA9"}},
    };
    for (const Case& c : cases) {
        std::string trace;
        // The brackets make an empty argument visible as [] in a failure message.
        for (const std::string& arg : c.args) trace += "[" + arg + "] ";
        SCOPED_TRACE(trace);
        EXPECT_EQ(shell::scan_develop_mode(c.args), c.expected);
    }
}

TEST(DevelopModeJson, IsCompactWithTitleNullWhenAbsent) {
    EXPECT_EQ(shell::to_json({"http://localhost:5173/", std::nullopt}), R"({"url":"http://localhost:5173/","title":null})");
    // Quote, backslash, line break and control character are escaped, while the slash and the
    // UTF-8 bytes pass through unchanged.
    EXPECT_EQ(shell::to_json({"a\"b\\c\n", "T\x01\xC3\xA9/"}), "{\"url\":\"a\\\"b\\\\c\\n\",\"title\":\"T\\u0001\xC3\xA9/\"}");
    // An empty title stays an empty string; null is kept for an absent one.
    EXPECT_EQ(shell::to_json({"", ""}), R"({"url":"","title":""})");
}

}  // namespace
