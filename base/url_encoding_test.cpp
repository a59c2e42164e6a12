// Tests of percent-encoding and decoding of text for addresses and forms.
#include "base/url_encoding.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "base/exceptions.h"
#include "tests/support/temp_dir.h"

namespace kv::base {
namespace {

// Checks the encoder and decoder against fixed tables, malformed escapes and a second
// implementation. Each row of the first table is run in both directions, so its text has to
// survive the round trip. The last test hands a text and its encoding to node through RunNode,
// which returns the script's output for comparison. That test needs node on the path.
TEST(URLEncoding, EncodesLikeAFormEncoder) {
    struct Case {
        std::string text, encoded;
    };
    const Case cases[] = {
        {"abc XYZ 09", "abc+XYZ+09"},
        {"!$'()*-.@_", "!$'()*-.@_"},
        {"a&b=c/d?e#f%g+h~", "a%26b%3Dc%2Fd%3Fe%23f%25g%2Bh%7E"},
        {"Grüße", "Gr%C3%BC%C3%9Fe"},
        {"€", "%E2%82%AC"},
        {"😀", "%F0%9F%98%80"},
        {"\r\n\t", "%0D%0A%09"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(URLEncodeText(c.text), c.encoded) << c.text;
        EXPECT_EQ(URLDecodeText(c.encoded), c.text) << c.encoded;
    }
}

// The set the OAuth2 forms use: only the marks URIs leave unreserved stay, and a blank is "%20".
TEST(URLEncoding, PercentEncodeKeepsOnlyTheNamedMarks) {
    struct Case {
        std::string text, encoded;
    };
    const Case cases[] = {
        {"abc XYZ 09", "abc%20XYZ%2009"},
        {"-._~", "-._~"},
        {"!$'()*@", "%21%24%27%28%29%2A%40"},
        {"a&b=c/d?e#f%g+h", "a%26b%3Dc%2Fd%3Fe%23f%25g%2Bh"},
        {"Grüße", "Gr%C3%BC%C3%9Fe"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(PercentEncode(c.text, "-._~", false), c.encoded) << c.text;
}

TEST(URLEncoding, DecodesEscapesAndRejectsMalformedOnes) {
    EXPECT_EQ(URLDecodeText("100%%+sicher"), "100% sicher");
    EXPECT_EQ(URLDecodeText("%c3%a4"), "ä");
    EXPECT_EQ(URLDecodeText("%E4"), "\uFFFD");  // bytes are read as UTF-8
    EXPECT_EQ(URLDecodeText("ä"), "ä");
    // The entries fail at different points: no hex digit at all, nothing after the "%", the second
    // digit missing, the first digit wrong, the second digit wrong.
    for (const char* malformed : {"%zz", "%", "%4", "a%4", "%g0", "%0g"})
        EXPECT_THROW(URLDecodeText(malformed), EConvertError) << malformed;
    // The caller shows the text: German, naming the place and the escape.
    try {
        // "Rechnung" has eight bytes, so the "%" is at index 8 and the message, counting from one,
        // names place 9.
        URLDecodeText("Rechnung%4");
        ADD_FAILURE() << "decoded";
    } catch (const EConvertError& error) {
        EXPECT_STREQ(error.what(),
                     "Ungültige Prozent-Kodierung an Stelle 9: \"%4\" (auf \"%\" müssen zwei Hexadezimalziffern folgen).");
    }
}

// Runs a JavaScript program with node on one input line and returns what it prints.
std::string RunNode(const std::string& script, const std::string& input) {
    // Script and input travel in files, so their quotes and marks never meet the shell. Only the
    // two paths do, unquoted, so the folder's path must hold no blanks or shell characters.
    kv::test::TTempDir dir;
    kv::test::WriteWholeFile(dir / "script.js", script);
    kv::test::WriteWholeFile(dir / "input.txt", input);
    const std::string command = "node " + (dir / "script.js").string() + " " + (dir / "input.txt").string();
    FILE* pipe = popen(command.c_str(), "r");
    // A missing node does not end up here: popen starts a shell, and the output is then just
    // empty.
    if (!pipe) return "<node did not start>";
    std::string output;
    char buffer[4096];
    while (std::size_t n = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
    pclose(pipe);
    return output;
}

TEST(URLEncoding, AgreesWithTheBrowsersFormEncoding) {
    const std::string text = "Müller & Söhne GmbH: 100% \"sicher\" + <schnell>; a=b/c?d#e 😀 ~^`|{}";
    // The input file holds the plain text on its first line and our encoding on its second, so the
    // text itself must have no line break. slice(2) drops the "v=".
    const std::string script = R"(
        const fs = require('fs');
        const [text, ours] = fs.readFileSync(process.argv[2], 'utf8').split('\n');
        const theirs = new URLSearchParams({v: text}).toString().slice(2);
        const decodedOurs = new URLSearchParams('v=' + ours).get('v');
        process.stdout.write(theirs + '\n' + decodedOurs);
    )";
    const std::string output = RunNode(script, text + "\n" + URLEncodeText(text));
    const std::size_t newline = output.find('\n');
    // Stops the test when the script printed no separator, showing whatever came back instead.
    ASSERT_NE(newline, std::string::npos) << output;
    // Each side's encoding is read by the other side's decoder, so a difference in the marks left
    // alone would not fail the test.
    EXPECT_EQ(URLDecodeText(output.substr(0, newline)), text);
    EXPECT_EQ(output.substr(newline + 1), text);
}

}  // namespace
}  // namespace kv::base
