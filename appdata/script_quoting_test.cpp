// Tests of texts quoted as JavaScript string literals for the scripts the program runs in its pages.
#include "appdata/script_quoting.h"
#include "appdata/ansi_file.h"
#include "appdata/base64.h"

#include <gtest/gtest.h>

#include "base/exceptions.h"
#include "base/stream.h"
#include "tests/support/temp_dir.h"

namespace kv::appdata {
namespace {

TEST(Base64, RoundTripsUtf8AndStreams) {
    EXPECT_EQ(Base64EncodeString(""), "");
    // Two input bytes fill three characters and one "=" of padding; three bytes, as in "abc", need
    // none.
    EXPECT_EQ(Base64EncodeString("\xC3\xA4"), "w6Q=");
    EXPECT_EQ(Base64EncodeString("ab"), "YWI=");
    EXPECT_EQ(Base64EncodeString("abc"), "YWJj");
    // The explicit length 3 keeps the leading NUL byte, at which a plain C string would end.
    for (std::string text : std::initializer_list<std::string>{"", "a", "\xC3\xA4", "Grüße, 100 €\r\n",
                                                               std::string("\0x\xFF", 3)})
        EXPECT_EQ(Base64DecodeString(Base64EncodeString(text)), text);
    // The line break falls inside a group of four characters and must be skipped without shifting
    // the bits.
    EXPECT_EQ(Base64DecodeString("YW\r\nJj"), "abc");

    base::TMemoryStream stream("payload");
    // Encoding covers the whole stream, not just the "oad" left after position 4.
    stream.SetPosition(4);
    EXPECT_EQ(Base64EncodeStream(stream), Base64EncodeString("payload"));
    base::TMemoryStream target;
    Base64DecodeToStream("", target);
    EXPECT_EQ(target.Size(), 0);
    Base64DecodeToStream("YWJj", target);
    EXPECT_EQ(target.Bytes(), "abc");
}

TEST(ScriptQuoting, QuotesAndDoubledQuotes) {
    EXPECT_EQ(QuoteJavaScriptString("He said \"hi\"", '"'), "\"He said \\\"hi\\\"\"");
    EXPECT_EQ(QuoteJavaScriptStringDoubled("He said \"hi\"", '"'), "\"He said \"\"hi\"\"\"");
    // CR LF comes out as a single \n escape, and the escaped backslash stays a pair because no
    // quote follows it.
    EXPECT_EQ(QuoteJavaScriptStringDoubled("a\\b\r\nc", '"'), "\"a\\\\b\\nc\"");
    EXPECT_EQ(QuoteJavaScriptStringDoubled("ends in \\", '"'), "\"ends in \\\\\"") << "the closing quote stays";
}

TEST(ScriptQuoting, InlineScriptFormCannotEndTheElement) {
    // Escaping "<" alone is enough to keep the tag from being recognised, so "/" and ">" stay as
    // they are.
    std::string quoted = QuoteForInlineScript("</script><script>alert(1)</script>\xE2\x80\xA8x");
    EXPECT_EQ(quoted.find('<'), std::string::npos);
    EXPECT_EQ(quoted, "\"\\u003C/script>\\u003Cscript>alert(1)\\u003C/script>\\u2028x\"");
}

TEST(AnsiFile, LoadDropsByteOrderMarkAndSaveReplaces) {
    test::TTempDir dir;
    // The literal is split because "a" is a hex digit and would otherwise be read into the \xBF
    // escape.
    test::WriteWholeFile(dir / "bom.txt",
                         "\xEF\xBB\xBF"
                         "abc");
    // Only two of the mark's three bytes: an incomplete mark is content and stays.
    test::WriteWholeFile(dir / "plain.txt",
                         "\xEF\xBB"
                         "x");
    EXPECT_EQ(LoadFileAsAnsiString(dir / "bom.txt"), "abc");
    EXPECT_EQ(LoadFileAsAnsiString(dir / "plain.txt"),
              "\xEF\xBB"
              "x");
    EXPECT_THROW(LoadFileAsAnsiString(dir / "missing.txt"), base::EFOpenError);

    // The old content is longer, so a save that did not truncate would leave its tail behind
    // "new".
    test::WriteWholeFile(dir / "out.txt", "a much longer old content");
    EXPECT_TRUE(SaveAnsiStringToFile(dir / "out.txt", "new"));
    EXPECT_EQ(test::ReadWholeFile(dir / "out.txt"), "new");
    // Missing parent folders are not created; the failure arrives as an exception, not as a false
    // result.
    EXPECT_THROW(SaveAnsiStringToFile(dir / "no" / "such" / "dir.txt", "x"), base::EFCreateError);
}

TEST(AnsiFile, PageFilesAreUtf8WhenWellFormedElseWindows1252) {
    test::TTempDir dir;
    test::WriteWholeFile(dir / "utf8.html",
                         "Gr\xC3\xBC\xC3\x9F"
                         "e");
    // \xFC cannot occur in UTF-8, which forces the fallback, where \x80 is the euro sign.
    test::WriteWholeFile(dir / "ansi.html",
                         "Gr\xFC\xDF"
                         "e \x80");
    EXPECT_EQ(LoadPageFile(dir / "utf8.html"), "Grüße");
    EXPECT_EQ(LoadPageFile(dir / "ansi.html"), "Grüße €");
}

}  // namespace
}  // namespace kv::appdata
