// Tests of a request's parameters: query and form values parsed, nested names normalised, sanitised.
#include "appdata/request_params.h"

#include <gtest/gtest.h>

#include "appdata/test_param_tree.h"
#include "base/exceptions.h"

namespace kv::appdata {
namespace {

using base::TStringList;

// Parses into a fresh list, so no case sees entries of another. The dump indents each nested level
// by two spaces.
std::string Parse(const std::string& query) {
    TStringList list;
    AddQueryParams(list, query);
    return test::DumpParams(list);
}

// Names without a "[" that is followed by a "]" stay plain, as in "x]y[". For a repeated
// "TaxName[]" the first entry has an empty name and later ones take the current count as theirs:
// 1, then 2.
TEST(RequestParams, QueriesBecomeNestedTrees) {
    struct Case {
        const char* query;
        const char* tree;
    } cases[] = {
        {"a=1&b=2", "a=1\nb=2\n"},
        {"a=1;b=2", "a=1\nb=2\n"},
        {"a=1&a=2", "a=2\n"},
        {"a=1&a=NiL", ""},
        {"flag", "flag=\n"},
        {"q=a+b%20c%C3%A4", "q=a b c\xC3\xA4\n"},
        {"b[k]=v", "b[]=b[]\n  k=v\n"},
        {"order[0][column]=2&order[0][dir]=desc&order[1][column]=0",
         "order[]=order[]\n  0=0\n    [column]=2\n    [dir]=desc\n  1=1\n    [column]=0\n"},
        {"columns[0][search][value]=x",
         "columns[]=columns[]\n  0=0\n    [search]=[search]\n      [search]=[search]\n        [value]=x\n"},
        {"TaxName[]=a&TaxName[]=b&TaxName[]=c", "TaxName[]=TaxName[]\n  =a\n  1=b\n  2=c\n"},
        {"x]y[=1", "x]y[=1\n"},
        {"x[y=1", "x[y=1\n"},
        {"a[x]=1&a[x]=2", "a[]=a[]\n  x=2\n"},
        {"[x]=1&[x]=2", "[x]=2\n"},
        {"k=1&[x]=1&[x]=nil&c[y]=2&K=3&c[Y]=4", "K=3\nc[]=c[]\n  Y=4\n"},
        {"a[x]=1&a[]=nil", "a[]=a[]\n  x=1\n  1=nil\n"},
        // The entries of a repeated name keep their places whatever their values: they are read by position.
        {"TaxName[]=nil&TaxName[]=b&TaxName[]=NiL", "TaxName[]=TaxName[]\n  =nil\n  1=b\n  2=NiL\n"},
        {"UnitCode[]=&UnitCode[]=NIL&UnitCode[]=&UnitCode[]=HUR", "UnitCode[]=UnitCode[]\n  =\n  1=NIL\n  2=\n  3=HUR\n"},
        // A keyed entry set to "nil" is removed as a plain name is.
        {"a[x]=1&a[y]=2&a[x]=nil", "a[]=a[]\n  y=2\n"},
    };
    // In the case with "k" and "K", the later value overwrites the line in place and brings its
    // own spelling, while "c[]" moves up into the slot that the removed "[x]" left.
    for (const auto& c : cases) EXPECT_EQ(Parse(c.query), c.tree) << c.query;
}

TEST(RequestParams, SearchValuesAreReachableTheWayTheListsReadThem) {
    TStringList list;
    AddQueryParams(list, "search[value]=abc&columns[2][search][value]=x&columns[2][data]=5");
    // The first group is stored as "search[]" and its key without brackets, so the lookup asks for
    // "value".
    EXPECT_EQ(ValueOf(NestedList(&list, "search[]"), "value"), "abc");
    const TStringList* column = NestedList(NestedList(&list, "columns[]"), "2");
    // From the second group on, keys keep their brackets, hence "[data]" and not "data".
    EXPECT_EQ(ValueOf(column, "[data]"), "5");
    // A middle group is stored twice, "[search]" below "[search]". NestedListAt with index 0 steps
    // through the inner one to reach "[value]".
    EXPECT_EQ(ValueOf(NestedListAt(NestedList(column, "[search]"), 0), "[value]"), "x");
}

TEST(RequestParams, MalformedEscapeRaises) {
    TStringList list;
    // "zz" are no hexadecimal digits; the next line has one digit where two are needed.
    EXPECT_THROW(AddQueryParams(list, "a=%zz"), base::EConvertError);
    EXPECT_THROW(AddQueryParams(list, "a=%4"), base::EConvertError);
}

TEST(RequestParams, SanitizerRemovesScriptFragmentsAndEncodes) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"<ScRiPt>x", "&gt;x"},
        {"a</SCRIPT>b", "a&gt;b"},
        {"<noscript><object><embed><noembed>", "&gt;&gt;&gt;&gt;"},
        {"Müller & Co \"GmbH\"", "Müller &amp; Co &quot;GmbH&quot;"},
        {"a&amp;<b", "a&amp;&lt;b"},
        {"&amp;\"><img src=x onerror=alert(9)>", "&amp;&quot;&gt;&lt;img src=x onerror=alert(9)&gt;"},
        {"M&amp;M &lt;GmbH&gt; &quot;x&quot;", "M&amp;M &lt;GmbH&gt; &quot;x&quot;"},
        {"&amp;lt;", "&amp;lt;"},
        {"it's", "it's"},
        {"<img src=x onerror=alert(1)>", "&lt;img src=x onerror=alert(1)&gt;"},
        {"' OR 1=1 --", "' OR 1=1 --"},
        {"", ""},
    };
    // Only the fragment goes, not its ">": "<ScRiPt>x" becomes ">x" and then "&gt;x". Entities are
    // decoded one level before encoding, so "a&amp;<b" turns into "a&<b" and comes out as
    // "a&amp;&lt;b", with no doubled "&amp;amp;".
    for (const auto& c : cases) EXPECT_EQ(SanitizeRequestValue(c.in), c.out) << c.in;
}

TEST(RequestParams, CleaningTwiceChangesNothing) {
    for (const char* value : {"Müller & Co.", "&amp;\"><img src=x>", "<script>a</script>", "a &#228; &apos;"}) {
        const std::string once = SanitizeRequestValue(value);
        // Compares with the first pass, not with the input, which may change: "<script>a</script>"
        // becomes "&gt;a&gt;" and must then stay so.
        EXPECT_EQ(SanitizeRequestValue(once), once) << value;
    }
}

TEST(RequestParams, NamesWithMoreThanThreeBracketGroupsAreRefused) {
    TStringList list;
    // Exactly three groups are accepted, and the text after the last "]" is dropped without
    // counting as a group.
    EXPECT_NO_THROW(AddQueryParams(list, "columns[0][search][value]=x&a[b][c][d]tail=1"));
    EXPECT_THROW(AddQueryParams(list, "a[b][c][d][e]=1"), base::EConvertError);
    // Each "]" counts, paired or not, so the four here exceed the limit with a single "[".
    EXPECT_THROW(AddQueryParams(list, "a[b]]]]=1"), base::EConvertError);
    // 60 KB of groups: refused at the fourth group, without building the rest.
    std::string deep = "a";
    while (deep.size() < 60000) deep += "[x]";
    EXPECT_THROW(AddQueryParams(list, deep + "=1"), base::EConvertError);
}

TEST(RequestParams, EntityDetectionIsExactCase) {
    EXPECT_TRUE(ContainsHtmlEntity("x &apos; y"));
    // An entity in capitals does not count, nor does a bare "&".
    EXPECT_FALSE(ContainsHtmlEntity("x &AMP; y"));
    EXPECT_FALSE(ContainsHtmlEntity("x & y"));
}

}  // namespace
}  // namespace kv::appdata
