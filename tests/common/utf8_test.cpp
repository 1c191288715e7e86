/*
 * Checks the UTF-8 helpers on well-formed, malformed and truncated bytes: lossy replacement, the
 * place and length of the first error, and encoding and decoding of single scalars.
 */
#include "common/utf8.hpp"

#include <gtest/gtest.h>

namespace {

struct LossyCase {
    std::string input;
    std::string expected;
};

std::string const fffd = "\xEF\xBF\xBD";

TEST(Utf8Test, LossyReplacesEachMaximalSubpartOnce) {
    // E2 82 is a valid start of a three-byte sequence, so it yields one replacement, and a
    // following "A" is kept. Literals such as "\x80" "b" are split because a hex escape would
    // otherwise take in the "b" as another digit.
    LossyCase const cases[] = {
        {"", ""},
        {"plain", "plain"},
        {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
        {"a\x80" "b", "a" + fffd + "b"},
        {"\xC0\xAF", fffd + fffd},                  // overlong lead: each byte on its own
        {"\xE0\x80\xAF", fffd + fffd + fffd},      // E0 needs A0..BF next
        {"\xED\xA0\x80", fffd + fffd + fffd},      // encoded surrogate
        {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},  // above U+10FFFF
        {"\xE2\x82", fffd},                         // truncated at the end: one subpart
        {"\xE2\x82" "A", fffd + "A"},
        {"\xF0\x9F\x98", fffd},
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        {"\xFF\xFE", fffd + fffd},
        {std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(common::lossy_utf8(c.input), c.expected) << testing::PrintToString(c.input);
    }
}

TEST(Utf8Test, CheckReportsPositionAndLength) {
    struct Case {
        std::string input;
        std::size_t valid_up_to;
        // Empty when the input ends inside a sequence that more bytes could complete: "ab" E2 82
        // gives position 2 and no length, while E2 82 "A" gives position 0 and length 2.
        std::optional<std::size_t> error_len;
    };
    Case const cases[] = {
        {"ab\x80", 2, 1},
        {"ab\xE2\x82", 2, std::nullopt},
        {"\xE2\x82" "A", 0, 2},
        {"x\xF0\x9F\x98" "y", 1, 3},
        {"\xED\xA0\x80", 0, 1},
        {"\xC3\xA9\xFF", 2, 1},
    };
    for (auto const& c : cases) {
        auto const error = common::check_utf8(c.input);
        ASSERT_TRUE(error.has_value()) << testing::PrintToString(c.input);
        EXPECT_EQ(error->valid_up_to, c.valid_up_to) << testing::PrintToString(c.input);
        EXPECT_EQ(error->error_len, c.error_len) << testing::PrintToString(c.input);
    }
    EXPECT_TRUE(common::is_valid_utf8("\xEF\xBB\xBFtext \xF4\x8F\xBF\xBF"));
}

TEST(Utf8Test, ScalarsRoundTrip) {
    // The scalars cover encodings of one to four bytes, including U+0800, the first to need three,
    // and U+10FFFF, the last scalar.
    for (char32_t scalar : {U'\0', U'A', U'\u00E9', U'\u0800', U'\uFFFD', U'\U0001F600', U'\U0010FFFF'}) {
        std::string text;
        common::append_utf8(text, scalar);
        ASSERT_TRUE(common::is_valid_utf8(text));
        std::size_t pos = 0;
        EXPECT_EQ(common::next_scalar(text, pos), scalar);
        EXPECT_EQ(pos, text.size());
    }
}

}  // namespace
