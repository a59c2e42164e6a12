// Tests of text made safe inside a JavaScript string literal.
#include "base/json_text.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace kv::base {
namespace {

using nlohmann::ordered_json;

// Tests the escaping in three ways: exact results for single strings, lists parsed back by an
// independent JSON parser, and the exact text of small lists. Parsing back shows that the output
// is valid JSON with the right values, while the exact comparisons fix details that a parser
// hides.
TEST(JSONText, EscapesForJavaScriptStringLiterals) {
    struct Case {
        std::string text;
        char quote;
        std::string escaped;
    };
    // The last row holds a backslash before a quote: it must become two backslashes and an escaped
    // quote, which fails if the quote is escaped first.
    const Case cases[] = {
        {"a\\b", '\'', "a\\\\b"},
        {"it's", '\'', "it\\'s"},
        {"say \"hi\"", '\'', "say \"hi\""},
        {"say \"hi\"", '"', "say \\\"hi\\\""},
        {"1\r\n2\r3\n4", '"', "1\\n2\\n3\\n4"},
        {"\r\n\r\n", '"', "\\n\\n"},
        {"tab\there </script> ä", '"', "tab\there </script> ä"},
        {"\\'", '\'', "\\\\\\'"},
    };
    for (const Case& c : cases) EXPECT_EQ(EscapeJavaScriptString(c.text, c.quote), c.escaped) << c.text;
}

TEST(JSONText, ListWritersGiveJSONThatParsesBackToTheValues) {
    // The entry "a=b" checks that a named value may itself contain "="; the control characters
    // need an explicit length of 3 to be taken as they are.
    const std::string tricky[] = {
        "plain",       "",          "Tab\there",    "quote \" inside",
        "back\\slash", "Grüße ä€😀", "CR LF\r\nend", std::string("\x01\x1F\x7F", 3),
        "</script>",   "a=b",       "\\\"",
    };
    TStringList named;
    TStringList indexed;
    for (std::size_t i = 0; i < std::size(tricky); ++i) {
        named.Add("key" + std::to_string(i) + "=" + tricky[i]);
        indexed.Add(tricky[i]);
    }
    // Here the name holds a TAB and quotes, because names must be escaped just as values are.
    named.Add("Grüße\t\"name\"=value");

    const ordered_json fromNamed = ordered_json::parse(StringListToJSON(named));
    ASSERT_TRUE(fromNamed.is_array());
    ASSERT_EQ(fromNamed.size(), 1u);
    // ordered_json keeps the order of insertion, so the loop below can match members to tricky by
    // position.
    const ordered_json& object = fromNamed[0];
    ASSERT_EQ(object.size(), std::size(tricky) + 1);
    std::size_t i = 0;
    for (const auto& [key, value] : object.items()) {
        // The twelfth member is the extra entry added after the loop; it has no counterpart among
        // the eleven texts in tricky.
        if (i == std::size(tricky)) {
            EXPECT_EQ(key, "Grüße\t\"name\"");
            EXPECT_EQ(value, "value");
            break;
        }
        EXPECT_EQ(key, "key" + std::to_string(i));
        // CR LF and lone CR come back as LF: the specified escaping turns each into "\n".
        std::string expected = tricky[i];
        if (expected == "CR LF\r\nend") expected = "CR LF\nend";
        EXPECT_EQ(value.get<std::string>(), expected) << i;
        ++i;
    }

    const ordered_json fromIndexed = ordered_json::parse(IndexedListToJSON(indexed));
    ASSERT_EQ(fromIndexed[0].size(), std::size(tricky));
    // Members are looked up by the entry's position in tricky, written as text.
    EXPECT_EQ(fromIndexed[0]["2"], "Tab\there");
    EXPECT_EQ(fromIndexed[0]["5"], "Grüße ä€😀");
    EXPECT_EQ(fromIndexed[0].begin().key(), "0");
}

TEST(JSONText, ListWritersExactForm) {
    EXPECT_EQ(StringListToJSON(TStringList{"a=1", "b=2"}), "[{\"a\":\"1\",\"b\":\"2\"}]");
    // Duplicate names are compared as text, since a parsed object would not show both members.
    EXPECT_EQ(StringListToJSON(TStringList{"a=1", "a=2"}), "[{\"a\":\"1\",\"a\":\"2\"}]");
    // The expected bytes C3 A4 are "ä" in UTF-8: non-ASCII text passes through unescaped.
    EXPECT_EQ(StringListToJSON(TStringList{"q=\"ä\""}), "[{\"q\":\"\\\"\xC3\xA4\\\"\"}]");
    EXPECT_EQ(StringListToJSON(TStringList{"t=a\tb"}), "[{\"t\":\"a\\u0009b\"}]");
    EXPECT_EQ(StringListToJSON(TStringList{}), "[{}]");
    EXPECT_EQ(IndexedListToJSON(TStringList{"/home/a.kv", "b.kv"}),
              "[{\"0\":\"/home/a.kv\",\"1\":\"b.kv\"}]");
    EXPECT_EQ(IndexedListToJSON(TStringList{}), "[{}]");
}

}  // namespace
}  // namespace kv::base
