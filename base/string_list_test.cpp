// Tests of the class library's string list: ordered lines, also as a name=value list.
#include "base/string_list.h"

#include <gtest/gtest.h>

#include "base/exceptions.h"

namespace kv::base {
namespace {

TEST(StringList, NamesAndValuesAreFoundWithoutRegardToCase) {
    // The first line has two separators to show that only the first one splits it; the third has a
    // capital outside ASCII, stored as two bytes.
    TStringList list{"Name=a=b", "other=1", "Ärger=x"};
    EXPECT_EQ(list.Values("NAME"), "a=b");
    EXPECT_EQ(list.Values("ärger"), "x");
    EXPECT_EQ(list.Values("absent"), "");
    EXPECT_EQ(list.IndexOfName("OTHER"), 1);
    EXPECT_EQ(list.Names(0), "Name");
    EXPECT_EQ(list.ValueFromIndex(0), "a=b");
}

TEST(StringList, SettingAnEmptyValueDeletesTheLine) {
    TStringList list{"a=1", "b=2"};
    list.SetValues("A", "9");
    // The line now carries the name as the caller spelt it.
    EXPECT_EQ(list[0], "A=9");
    list.SetValues("b", "");
    EXPECT_EQ(list.Count(), 1);
    list.SetValues("c", "3");
    EXPECT_EQ(list[1], "c=3");
}

TEST(StringList, TextSplitsAtEveryKindOfLineBreak) {
    TStringList list;
    list.SetText("one\r\ntwo\nthree\rfour\r\n");
    // The final CR LF must not produce a fifth line. ASSERT stops the test here because the next
    // line needs index 3.
    ASSERT_EQ(list.Count(), 4);
    EXPECT_EQ(list[3], "four");
    EXPECT_EQ(list.Text(), "one\r\ntwo\r\nthree\r\nfour\r\n");
}

TEST(StringList, DelimitedTextRoundTripsQuotedItems) {
    TStringList list{"plain", "with blank", "say \"hi\"", ""};
    std::string text = list.CommaText();
    // The comma at the end stands for the empty fourth item, which must survive reading back.
    EXPECT_EQ(text, "plain,\"with blank\",\"say \"\"hi\"\"\",");
    TStringList back;
    back.SetCommaText(text);
    ASSERT_EQ(back.Count(), 4);
    EXPECT_EQ(back[2], "say \"hi\"");
    EXPECT_EQ(back[3], "");
}

TEST(StringList, IndexOutOfBoundsRaises) {
    TStringList list;
    // Index 0 is already out of bounds in an empty list.
    EXPECT_THROW(list[0], EListError);
    EXPECT_THROW(list.Delete(-1), EListError);
}

}  // namespace
}  // namespace kv::base
