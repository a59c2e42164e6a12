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

}  // namespace
}  // namespace kv::appdata
