// Tests of text made safe to stand in HTML.
#include "base/html_text.h"
#include "base/message_box.h"

#include <gtest/gtest.h>

namespace kv::base {
namespace {

// Runs each text through both HTMLEscape and MsgBoxEscape, which must agree on the markup
// characters and differ only in line breaks: the first keeps them, the second turns them into
// <br>.
TEST(HTMLText, MarkupCharactersBecomeEntitiesAndLineBreaksOfMessagesBecomeBreaks) {
    struct TCase {
        const char* Text;
        const char* Escaped;
        const char* InMessageBox;
    };
    // CR LF counts as one break, so "\n\r\n\r" splits into LF, CR LF, CR and gives three.
    const TCase cases[] = {
        {"", "", ""},
        {"Müller & Söhne", "Müller &amp; Söhne", "Müller &amp; Söhne"},
        {"<img src=x onerror=\"alert('1')\">", "&lt;img src=x onerror=&quot;alert(&#39;1&#39;)&quot;&gt;",
         "&lt;img src=x onerror=&quot;alert(&#39;1&#39;)&quot;&gt;"},
        {"&amp;", "&amp;amp;", "&amp;amp;"},
        {"a\r\nb\rc\nd", "a\r\nb\rc\nd", "a<br>b<br>c<br>d"},
        {"\n\r\n\r", "\n\r\n\r", "<br><br><br>"},
        {"Ende<\r", "Ende&lt;\r", "Ende&lt;<br>"},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(HTMLEscape(c.Text), c.Escaped) << c.Text;
        EXPECT_EQ(MsgBoxEscape(c.Text), c.InMessageBox) << c.Text;
    }
}

}  // namespace
}  // namespace kv::base
