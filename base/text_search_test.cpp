// Tests of searching text, with positions as 1-based byte offsets as the class library counts them.
#include "base/text_search.h"

#include <gtest/gtest.h>

#include "base/tools.h"

namespace kv::base {
namespace {

TEST(PosIgnoreCase, FindsBytePositionsWithoutRegardToCase) {
    struct Case {
        std::string subStr, s;
        int offset, expected;
    };
    const Case cases[] = {
        {"select", "SELECT * FROM x", 1, 1},
        {".", "a.b.c", 1, 2},
        {".", "a.b.c", 3, 4},
        {"", "abc", 1, 0},
        {"a", "", 1, 0},
        {"abc", "xxABC", 0, 0},
        {"abc", "xxABC", 3, 3},
        {"abc", "xxABC", 4, 0},
        {"a", "abc", 4, 0},
        {"ä", "xÄ", 1, 2},
        {"b", "äb", 1, 3},
        {"É", "café", 1, 4},
        {"x", "äx", 2, 3},  // an offset inside a character starts at the next one
        {"STRAßE", "die straße", 1, 5},
        {"ß", "STRASSE", 1, 0},  // no full case folding
        {"Y", "ıııy", 1, 7},     // "ı" shrinks when upper-cased; positions stay in s
        {"i", "xıy", 1, 2},
        {"b",
         "\xE4"
         "b",
         1, 2},  // a byte that is not UTF-8 is one character
    };
    for (const Case& c : cases)
        EXPECT_EQ(PosIgnoreCase(c.subStr, c.s, c.offset), c.expected)
            << c.subStr << " in " << c.s << " @" << c.offset;
}

TEST(AnsiPosIgnoreCase, ComparesBytesThroughTheLatin1Table) {
    struct Case {
        std::string subStr, s;
        int offset, expected;
    };
    const Case cases[] = {
        {"\xC4", "x\xE4", 1, 2},
        {"SELECT ", "select * from t", 1, 1},
        {"", "abc", 1, 0},
        {"b", std::string("a\0b", 3), 1, 0},  // the text ends at NUL
        {std::string("b\0x", 3), "abx", 1, 2},
        {"b", "abc", 3, 0},
        {"b", "abc", 0, 2},
        {"b", "abc", -5, 2},
        {"c", "abc", 10, 0},
        {"abc", "ab", 1, 0},
        {"\xD7", "\xF7", 1, 0},  // multiplication and division signs are not letters
        {"\xDE", "\xFE", 1, 1},
        {"\xDF", "\xFF", 1, 0},
        {"aab", "aaab", 1, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AnsiPosIgnoreCase(c.subStr, c.s, c.offset), c.expected) << testing::PrintToString(c.subStr);
}

TEST(MyTools, FormatsNumbersAndBlanks) {
    EXPECT_EQ(MyTools.LeadingZero(7), "07");
    EXPECT_EQ(MyTools.LeadingZero(0), "00");
    EXPECT_EQ(MyTools.LeadingZero(12), "12");
    EXPECT_EQ(MyTools.LeadingZero4(7), "0007");
    EXPECT_EQ(MyTools.LeadingZero4(123), "0123");
    EXPECT_EQ(MyTools.LeadingZero4(12345), "12345");
    EXPECT_EQ(MyTools.TrimAll("  a b\tc  "), "ab\tc");
    EXPECT_EQ(MyTools.Spaces(3), "   ");
    EXPECT_EQ(MyTools.Spaces(0), "");
    EXPECT_EQ(MyTools.Spaces(-2), "");
}

}  // namespace
}  // namespace kv::base
