/*
 * Checks that a string becomes a quoted JSON literal in which slashes, DEL and multi-byte UTF-8
 * pass through unchanged.
 */
#include "common/json_text.hpp"

#include <gtest/gtest.h>

namespace {

TEST(JsonTextTest, EscapesOnlyQuotesBackslashesAndControls) {
    struct Case {
        std::string input;
        std::string expected;
    };
    // The explicit length 4 keeps the leading NUL, at which a plain literal would end as an empty
    // string.
    Case const cases[] = {
        {"", R"("")"},
        {"My App", R"("My App")"},
        {"say \"hi\"", R"("say \"hi\"")"},
        {"a\\b", R"("a\\b")"},
        {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
        {std::string("\0\x01\x0b\x1f", 4), R"("\u0000\u0001\u000b\u001f")"},
        {"a/b\x7f", "\"a/b\x7f\""},
        {"\xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80", "\"\xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80\""},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(common::json_string(c.input), c.expected) << testing::PrintToString(c.input);
    }
}

}  // namespace
