/*
 * Checks that server::percent_decode turns a percent sign followed by two hex digits into one byte
 * and copies the rest.
 */
#include "server/percent_decode.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(PercentDecodeTest, TwoHexDigitsMakeOneByteAndAnythingElseStays) {
    using namespace std::string_literals;
    // std::string because `%00` gives a NUL byte. In `%%41` the first sign stays and decoding
    // resumes at the second: `%A`.
    struct Case {
        std::string text;
        std::string bytes;
    } const cases[] = {
        {"/a/%41pp.js", "/a/App.js"},
        {"%2F%2f", "//"},
        {"%2e%2E", ".."},
        {"%00", "\0"s},
        {"%FF%fe", "\xff\xfe"},
        {"%4", "%4"},
        {"%", "%"},
        {"x%", "x%"},
        {"%zz", "%zz"},
        {"%+5", "%+5"},
        {"%4g", "%4g"},
        {"%%41", "%A"},
        {"%\xc3\xa9", "%\xc3\xa9"},
        {"%41%", "A%"},
        {"%2541", "%41"},  // decoded once, not again
        {"", ""},
    };
    for (auto const& c : cases) EXPECT_EQ(server::percent_decode(c.text), c.bytes) << c.text;
}

}  // namespace
