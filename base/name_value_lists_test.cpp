// Tests of name=value lists: values found by their name.
#include "base/name_value_lists.h"

#include <gtest/gtest.h>

namespace kv::base {
namespace {

TEST(NameValueLists, GetsTheFirstEntryWithoutRegardToCase) {
    const TStringList list = {"name=a=b", "Name=second", "other=", "noseparator"};
    EXPECT_EQ(GetStringsValue(list, "NAME"), "a=b");
    EXPECT_EQ(GetStringsValue(list, "other"), "");
    EXPECT_EQ(GetStringsValue(list, "absent"), "");
    EXPECT_EQ(GetStringsValue(list, "noseparator"), "");
}

TEST(NameValueLists, SetsReplacesAppendsAndDeletes) {
    struct Case {
        const char* name;
        const char* value;
        std::string text;  // the list afterwards, one line per entry
    };
    const Case cases[] = {
        {"B", "new", "a=1\r\nB=new\r\nb=3\r\n"},  // the first entry only, with the name as given
        {"c", "4", "a=1\r\nb=2\r\nb=3\r\nc=4\r\n"},
        {"a", "", "a=\r\nb=2\r\nb=3\r\n"},  // an empty value is written
        {"b", "nil", "a=1\r\nb=3\r\n"},
        {"B", "NiL", "a=1\r\nb=3\r\n"},
        {"x", "NIL", "a=1\r\nb=2\r\nb=3\r\n"},
        {"a", "nil?", "a=nil?\r\nb=2\r\nb=3\r\n"},
        {"a", "x=y", "a=x=y\r\nb=2\r\nb=3\r\n"},
    };
    for (const Case& c : cases) {
        TStringList list = {"a=1", "b=2", "b=3"};
        SetStringsValue(list, c.name, c.value);
        EXPECT_EQ(list.Text(), c.text) << c.name << "=" << c.value;
    }
}

}  // namespace
}  // namespace kv::base
