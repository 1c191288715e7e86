/*
 * Checks how byte strings become JSON arrays and how typed arguments are taken out of a JSON
 * object. The argument functions return either the value or an error text that names the command
 * and the argument, and the tests compare both exactly.
 */
#include "platform/arguments.hpp"

#include <gtest/gtest.h>

namespace {

using nlohmann::json;

TEST(ByteArrayTest, CompactArraysOfDecimalNumbers) {
    struct Case {
        std::string bytes;
        const char* json;
    };
    const Case cases[] = {
        {"", "[]"},
        {std::string(1, '\0'), "[0]"},
        {std::string("\x09\x0a\x63\x64\xff", 5), "[9,10,99,100,255]"},
    };
    for (const Case& c : cases) {
        // The text already in the string must survive, since the function appends and does not
        // replace.
        std::string out = "prefix:";
        platform::append_byte_array(out, c.bytes);
        EXPECT_EQ(out, std::string("prefix:") + c.json);
    }
}

TEST(ByteArrayTest, EveryByteValueSurvivesTheRoundTrip) {
    std::string all;
    // Where char is signed, values from 128 up are stored as negative numbers, yet they must be
    // written as 128 to 255.
    for (int value = 0; value < 256; ++value) all.push_back(static_cast<char>(value));
    all += all;  // repeated values too
    std::string text;
    platform::append_byte_array(text, all);
    json args = {{"data", json::parse(text)}};
    auto back = platform::bytes_argument("fs_write_file", args, "data");
    ASSERT_TRUE(back.has_value()) << back.error();
    EXPECT_EQ(*back, all);
}

TEST(ArgumentTest, KindsAndTheirFailures) {
    json args = json::parse(R"({"t":"x","f":false,"b":[1,2],"n":null,"i":3,"s":"1"})");
    EXPECT_EQ(platform::text_argument("c", args, "t"), "x");
    EXPECT_EQ(platform::flag_argument("c", args, "f"), false);
    EXPECT_EQ(platform::bytes_argument("c", args, "b"), std::string("\x01\x02"));

    // Names match exactly: neither the capital T nor "t " with a space finds "t".
    EXPECT_EQ(platform::text_argument("c", args, "T").error(), "command c: missing argument T");
    EXPECT_EQ(platform::text_argument("c", args, "t ").error(), "command c: missing argument t ");
    EXPECT_EQ(platform::text_argument("c", args, "i").error(), "command c: argument i must be a string");
    EXPECT_EQ(platform::flag_argument("c", args, "s").error(), "command c: argument s must be a boolean");
    // A null member counts as present with the wrong type, not as missing, and its message says
    // so.
    EXPECT_EQ(platform::flag_argument("c", args, "n").error(), "command c: argument n must be a boolean, not null");
    EXPECT_EQ(platform::bytes_argument("c", args, "t").error(),
              "command c: argument t must be an array of integers from 0 to 255");
    // Arguments that are not an object have no members at all.
    EXPECT_EQ(platform::text_argument("c", json::array({"t"}), "t").error(), "command c: missing argument t");
}

}  // namespace
