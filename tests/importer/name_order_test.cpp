#include "importer/name_order.hpp"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "importer/unicode_case_table.hpp"

namespace {

using importer::compare_by_name;
using importer::to_lower_full;

struct LowerCase {
    char const* input;
    char const* key;
};

void PrintTo(LowerCase const& c, std::ostream* os) { *os << testing::PrintToString(std::string(c.input)); }

class LowerCaseKey : public testing::TestWithParam<LowerCase> {};

TEST_P(LowerCaseKey, IsTheFullLowerCaseForm) {
    EXPECT_EQ(to_lower_full(GetParam().input), GetParam().key);
}

INSTANTIATE_TEST_SUITE_P(Mappings, LowerCaseKey, testing::Values(
    LowerCase{"", ""},
    LowerCase{"Hello, World 42!", "hello, world 42!"},
    LowerCase{"STRASSE Straße", "strasse straße"},                // no folding: U+00DF stays
    LowerCase{"\u0130z", "i\u0307z"},                               // the one expansion
    LowerCase{"\u01C4\u01C5\u01C6", "\u01C6\u01C6\u01C6"},         // title-case digraph
    LowerCase{"\u1F88", "\u1F80"},                                  // special casing, one to one
    LowerCase{"\u212A\u2126", "k\u03C9"},                           // Kelvin and Ohm signs
    LowerCase{"\U00010400", "\U00010428"},                          // Deseret, four-byte form
    // Characters whose mappings are new in Unicode 16.0.
    LowerCase{"\u1C89\uA7CB\uA7DC\U00010D50", "\u1C8A\u0264\u019B\U00010D70"},
    // No language-specific rules: I stays i, and I with a dot above keeps the dot.
    LowerCase{"I\u0307", "i\u0307"}));

INSTANTIATE_TEST_SUITE_P(FinalSigma, LowerCaseKey, testing::Values(
    LowerCase{"\u03A3", "\u03C3"},                      // nothing before
    LowerCase{"\u0391\u03A3", "\u03B1\u03C2"},          // cased before, nothing after
    LowerCase{"\u03A3\u0391", "\u03C3\u03B1"},
    LowerCase{"\u0391\u03A3\u0391", "\u03B1\u03C3\u03B1"},
    LowerCase{"\u03A3\u03A3", "\u03C3\u03C2"},          // sigma itself is cased
    LowerCase{"\u0391\u03A3 \u0391", "\u03B1\u03C2 \u03B1"},   // a space ends the word
    LowerCase{"1\u03A3", "1\u03C3"},                    // a digit is not cased
    // Case-ignorable characters are skipped on both sides.
    LowerCase{"\u0391.'\u03A3", "\u03B1.'\u03C2"},
    LowerCase{"\u0391\u0301\u00AD\u03A3", "\u03B1\u0301\u00AD\u03C2"},
    LowerCase{"\u0391\u03A3.\u0391", "\u03B1\u03C3.\u03B1"},
    LowerCase{"\u0391\u03A3\u0301\u0391", "\u03B1\u03C3\u0301\u03B1"},
    LowerCase{"\u0391\u03A3\u0301.", "\u03B1\u03C2\u0301."},
    // A modifier letter is both cased and case-ignorable: it is skipped, so it does not
    // count as the cased character before the sigma.
    LowerCase{"\u1D43\u03A3", "\u1D43\u03C3"},
    LowerCase{"\u0391\u03A3\u1D43", "\u03B1\u03C2\u1D43"},
    // U+0295 is a lower-case letter, so cased, in Unicode 16.0.
    LowerCase{"\u0295\u03A3", "\u0295\u03C2"}));

INSTANTIATE_TEST_SUITE_P(IllFormedBytes, LowerCaseKey, testing::Values(
    LowerCase{"A\xFF" "B", "a\xFF" "b"},
    LowerCase{"\xC3", "\xC3"},                              // cut short at the end
    LowerCase{"\xE2\x82Z", "\xE2\x82z"},                    // cut short before ASCII
    LowerCase{"\xED\xA0\x80", "\xED\xA0\x80"},              // an encoded surrogate
    LowerCase{"\u0391\xFF\u03A3", "\u03B1\xFF\u03C3"},     // not cased before
    LowerCase{"\u0391\u03A3\xFF", "\u03B1\u03C2\xFF"}));   // not cased after

// The ASCII shortcut of the name order assumes these properties; hold it against the
// generated data.
TEST(UnicodeCaseTable, AsciiHasOnlyLettersCasedAndFiveCaseIgnorable) {
    for (char32_t c = 0; c < 0x80; ++c) {
        bool const letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        bool const ignorable = c != 0 && std::strchr("'.:^`", static_cast<int>(c)) != nullptr;
        EXPECT_EQ(importer::unicode_case::is_cased(c), letter) << static_cast<unsigned>(c);
        EXPECT_EQ(importer::unicode_case::is_case_ignorable(c), ignorable) << static_cast<unsigned>(c);
        char32_t lower[importer::unicode_case::max_lower_length];
        ASSERT_EQ(importer::unicode_case::lower_case(c, lower), 1u);
        EXPECT_EQ(lower[0], c >= 'A' && c <= 'Z' ? c + 32 : c) << static_cast<unsigned>(c);
    }
}

TEST(UnicodeCaseTable, PropertiesAtRangeEdges) {
    using namespace importer::unicode_case;
    EXPECT_TRUE(is_cased(0x00AA));
    EXPECT_FALSE(is_cased(0x00AB));
    EXPECT_TRUE(is_cased(0x1F189));      // last cased code point
    EXPECT_FALSE(is_cased(0x1F18A));
    EXPECT_TRUE(is_case_ignorable(0xE01EF));  // last variation selector
    EXPECT_FALSE(is_case_ignorable(0xE01F0));
    EXPECT_FALSE(is_cased(0x10FFFF));
    EXPECT_FALSE(is_case_ignorable(0));
}

// a comes strictly before b.
struct Before {
    char const* a;
    char const* b;
};

void PrintTo(Before const& c, std::ostream* os) {
    *os << testing::PrintToString(std::string(c.a)) << " < " << testing::PrintToString(std::string(c.b));
}

class NameOrderBefore : public testing::TestWithParam<Before> {};

TEST_P(NameOrderBefore, BothDirections) {
    EXPECT_EQ(compare_by_name(GetParam().a, GetParam().b), std::strong_ordering::less);
    EXPECT_EQ(compare_by_name(GetParam().b, GetParam().a), std::strong_ordering::greater);
}

INSTANTIATE_TEST_SUITE_P(Cases, NameOrderBefore, testing::Values(
    Before{"", " "},
    Before{"", "a"},
    Before{"App", "app 2"},          // a proper prefix first
    Before{"app 2", "App2"},         // the space before the digit
    Before{"app-2", "app2"},
    Before{"app2", "app_2"},
    Before{"_tools", "Alpha"},       // compared after lower-casing
    Before{" b", "a"},
    Before{"Zebra", "\u00C4pfel"},   // non-ASCII after all ASCII
    Before{"zzz", "\u00E9"},
    Before{"STRASSE", "Stra\u00DFe"},
    Before{"\u0391\u03A3", "\u03B1\u03C3"},   // final sigma U+03C2 < U+03C3
    Before{"iz", "\u0130z"},                   // z (0x7A) < first byte of U+0307 (0xCC)
    Before{"\uFFFD", "\U00010000"},            // byte order is code point order
    Before{"a\u00E9", "a\xFF"}));              // a stray byte compares as itself

TEST(NameOrder, EqualKeysCompareEqual) {
    EXPECT_EQ(compare_by_name("alpha", "ALPHA"), std::strong_ordering::equal);
    EXPECT_EQ(compare_by_name("\u0391\u03A3", "\u03B1\u03C2"), std::strong_ordering::equal);
    EXPECT_EQ(compare_by_name("\u0130", "i\u0307"), std::strong_ordering::equal);
    EXPECT_EQ(compare_by_name("", ""), std::strong_ordering::equal);
}

// The comparison works on the keys lazily; it must agree with comparing the keys built
// whole, also where a sigma's form depends on what follows a common prefix.
TEST(NameOrder, AgreesWithComparingWholeKeys) {
    std::vector<std::string> const names = {
        "", "a", "A", "ab", "a b", "\u03A3", "\u0391\u03A3", "\u0391\u03A3\u0391",
        "\u0391\u03A3.", "\u0391\u03A3.\u0391", "\u03B1\u03C3", "\u03B1\u03C2", "\u0130", "i",
        "i\u0307", "\u0130z", "\xFF", "a\xC3", "\u00C4", "\u00E4", "Stra\u00DFe", "strasse",
        "\u1C89", "\u1C8A"};
    for (auto const& a : names) {
        for (auto const& b : names) {
            EXPECT_EQ(compare_by_name(a, b), to_lower_full(a) <=> to_lower_full(b))
                << testing::PrintToString(a) << " vs " << testing::PrintToString(b);
        }
    }
}

}  // namespace
