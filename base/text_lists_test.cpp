// Tests of texts split at separators into lists and joined again.
#include "base/text_lists.h"

#include <gtest/gtest.h>

namespace kv::base {
namespace {

// Checks splitting with a table of texts, separators and expected pieces, and joining, choosing
// and lookup with single calls. The table holds the edge cases a change to the split could break:
// empty text, empty separator, separators side by side or at the end, and matches beyond ASCII.
TEST(TextLists, SplitsAtSeparatorsWithoutRegardToCase) {
    struct Case {
        std::string text, separator;
        TStringArray items;
    };
    const Case cases[] = {
        {"", ";", {""}},
        {"a;;b", ";", {"a", "", "b"}},
        {"a;", ";", {"a", ""}},
        {";", ";", {"", ""}},
        {"axbXc", "x", {"a", "b", "c"}},
        {"oneANDtwoandthree", "and", {"one", "two", "three"}},
        {"no separator", ";", {"no separator"}},
        {"a;b", "", {"a;b"}},
        {"KöLNÖBERLIN", "ö", {"K", "LN", "BERLIN"}},
        {"aıb", "I", {"a", "b"}},  // the separator's match is two bytes long here
    };
    for (const Case& c : cases) {
        // Filled beforehand to show that the split clears old items instead of adding to them.
        TStringArray items = {"stale"};
        SplitToStringArray(c.text, c.separator, items);
        EXPECT_EQ(items, c.items) << c.text << " / " << c.separator;
    }
}

TEST(TextLists, JoinsQuotedAndFindsItems) {
    EXPECT_EQ(JoinQuoted({"a", "b"}, ",", "'"), "'a','b'");
    EXPECT_EQ(JoinQuoted({}, ",", "'"), "");
    // A single empty item still gets its quotes, unlike the empty list above.
    EXPECT_EQ(JoinQuoted({""}, ", ", "\""), "\"\"");
    EXPECT_EQ(IfThenStr(true, "yes", "no"), "yes");
    EXPECT_EQ(IfThenStr(false, "yes", "no"), "no");

    const TStringArray items = {"Invoice", "Gutschrift", "ÄNDERUNG"};
    EXPECT_TRUE(StringInArray("Invoice", items));
    EXPECT_FALSE(StringInArray("invoice", items));
    EXPECT_TRUE(StringInArrayIgnoreCase("invoice", items));
    EXPECT_TRUE(StringInArrayIgnoreCase("änderung", items));
    // Whole items are compared, so a longer text that merely begins with an item is not found.
    EXPECT_FALSE(StringInArrayIgnoreCase("Invoices", items));
    EXPECT_TRUE(StringInArrayIgnoreCase("OFFER", {"invoice", "offer"}));
    EXPECT_FALSE(StringInArrayIgnoreCase("", {"invoice", "offer"}));
}

}  // namespace
}  // namespace kv::base
