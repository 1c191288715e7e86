/*
 * Checks platform::read_json with nlohmann's parser as the yardstick: accepted texts must give the
 * same value with the same number kinds, and refused texts must be ones nlohmann refuses too. Two
 * further tests cover what is not compared that way: the nesting limit of read_json, and
 * release_json, which empties a value in place.
 */
#include "platform/json_reader.hpp"

#include <gtest/gtest.h>

namespace {

using nlohmann::json;

// Same value and same number kinds as nlohmann's own parser.
void expect_like_nlohmann(const std::string& text) {
    auto ours = platform::read_json(text);
    ASSERT_TRUE(ours.has_value()) << text;
    json theirs = json::parse(text);
    EXPECT_EQ(*ours, theirs) << text;
    EXPECT_EQ(ours->dump(), theirs.dump()) << text;  // the dump shows the number kinds
    // Equality in nlohmann's library looks past number kinds, so 1 equals 1.0; this walk compares
    // type() node by node instead. Objects there keep their keys sorted by default, so both
    // iterators step through matching members.
    std::function<void(const json&, const json&)> same_types = [&](const json& a, const json& b) {
        ASSERT_EQ(a.type(), b.type()) << text << ": " << a.dump();
        if (a.is_structured()) {
            auto ib = b.begin();
            for (auto ia = a.begin(); ia != a.end(); ++ia, ++ib) same_types(*ia, *ib);
        }
    };
    same_types(*ours, theirs);
}

TEST(JsonReaderTest, ReadsWhatNlohmannReads) {
    // 18446744073709551615 is the largest unsigned 64-bit integer, so one more has to become a
    // float; below zero the same happens past -9223372036854775808.
    for (const char* text : {
             R"({"id":1,"cmd":"fs_write_file","args":{"appId":"a","path":"p","data":[0,1,255,256,-1,1.5]}})",
             R"([])", R"({})", R"( [ 1 , 2 ] )", "\t\n\r 0 \n", R"("")", R"(null)", R"(true)", R"(false)",
             R"([0,-0,10,18446744073709551615,18446744073709551616,-9223372036854775808,-9223372036854775809])",
             R"([1e3,1E-2,-0.5,0.0,12345678901234567890123])", R"([1.7976931348623157e308, 5e-324])",
             R"("a\"b\\c\/d\b\f\n\r\t")", R"("\u00e9\u20ac\ud83d\ude00")", "\"\xc3\xa9\xe2\x82\xac\"",
             R"({"k":1,"k":2})", R"([[[[]]],{"a":{"b":[{}]}}])", R"({"a b":"\u0000"})",
         }) {
        expect_like_nlohmann(text);
    }
}

TEST(JsonReaderTest, RefusesWhatIsNotOneJsonText) {
    for (const char* text : {
             "", " ", "[", "]", "[1,]", "[,1]", "[1 2]", "{\"a\"}", "{\"a\":}", "{a:1}", "{\"a\":1,}", "01",
             "[01]", "1.", ".5", "1e", "-", "+1", "--1", "[1e+]", "tru", "nul", "truex", "[true false]",
             "\"unterminated", "\"bad \\x escape\"", "\"\\u12\"", "\"\\ud800\"", "\"\\udc00\"",
             "\"\\ud800\\u0041\"", "\"tab\there\"", "1 2", "{} {}", "[1]x", "\"\xff\"", "\"\xc3\"",
             "\"\xed\xa0\x80\"", "[\xc3\xa9]",
             "1e400", "[-1e400]", "[1.8e308]",
         }) {
        EXPECT_FALSE(platform::read_json(text).has_value()) << text;
        // A text that nlohmann takes does not belong in this list, so read_json is not asked to be
        // stricter than nlohmann here.
        EXPECT_FALSE(json::accept(text)) << "nlohmann accepts " << text;
    }
}

TEST(JsonReaderTest, NestingBeyondTheLimitIsRefused) {
    // The default limit admits 512 levels and refuses 600; the second argument replaces it.
    std::string deep(600, '[');
    deep += std::string(600, ']');
    EXPECT_FALSE(platform::read_json(deep).has_value());
    EXPECT_TRUE(platform::read_json(deep, 1000).has_value());
    std::string fine = std::string(512, '[') + std::string(512, ']');
    EXPECT_TRUE(platform::read_json(fine).has_value());
}

TEST(JsonReaderTest, ReleasingEmptiesEveryArrayAndObjectAtEveryDepth) {
    auto value = platform::read_json(R"({"data":[1,2,[3,{"k":[4]}]],"text":"t","n":null,"o":{"a":[5]}})");
    ASSERT_TRUE(value.has_value());
    platform::release_json(*value);
    EXPECT_EQ(value->dump(), "{}");
    // Scalars hold nothing to release and must come back unchanged.
    for (json scalar : {json(7), json("text"), json(nullptr), json(true)}) {
        json copy = scalar;
        platform::release_json(copy);
        EXPECT_EQ(copy, scalar);
    }
    std::string deep = std::string(512, '[') + std::string(512, ']');
    auto nested = platform::read_json(deep);
    ASSERT_TRUE(nested.has_value());
    platform::release_json(*nested);
    EXPECT_EQ(nested->dump(), "[]");
}

}  // namespace
