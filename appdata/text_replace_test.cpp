// Tests of replacing texts, with and without regard to letter case.
#include "appdata/text_replace.h"

#include <gtest/gtest.h>

namespace kv::appdata {
namespace {

TEST(TextReplace, ReplaceAllAndEntityDecoding) {
    EXPECT_EQ(ReplaceAll("a--b--", "--", "-"), "a-b-");
    EXPECT_EQ(ReplaceAll("aaa", "a", "aa"), "aaaaaa");
    EXPECT_EQ(ReplaceAll("x", "", "y"), "x");
    EXPECT_EQ(HTMLEntityDecode("M&uuml;ller &amp;amp; &lt;b&gt; &quot;x&quot; it&apos;s &#228;&#xE4; &#0; &"),
              "M&uuml;ller &amp; <b> \"x\" it's ää &#0; &");
}

// Escaped once: a stored (encoded) value is not encoded twice, a raw one is encoded.
TEST(TextReplace, StoredValuesAsHtmlAreEscapedOnce) {
    struct TCase {
        const char *Stored, *Html;
    } cases[] = {
        {"RE-1001", "RE-1001"},
        {"RE-<img src=x onerror=alert(1)>", "RE-&lt;img src=x onerror=alert(1)&gt;"},
        {"M&amp;M &lt;b&gt;", "M&amp;M &lt;b&gt;"},
        {"Meier & S\xC3\xB6hne \"A\" 'B'", "Meier &amp; S\xC3\xB6hne &quot;A&quot; &#39;B&#39;"},
        {"&amp;lt;", "&amp;lt;"},
    };
    for (const TCase& c : cases) EXPECT_EQ(StoredValueAsHtml(c.Stored), c.Html) << c.Stored;
}

}  // namespace
}  // namespace kv::appdata
