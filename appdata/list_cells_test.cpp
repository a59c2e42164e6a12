// The list pages' cell rendering (ui/js/cells.js), run by node as the pages' browser would run it.

#include <cstdio>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/support/temp_dir.h"

namespace kv::appdata {
namespace {

// Runs KvCellText under node on a fixed list of stored values and compares both results for each
// value: "display", which is HTML-escaped, and "sort", which is plain text. Script and values pass
// through files in a temporary directory, so quotes, "<" and "&" in the values never meet the
// shell, and node's answer comes back through a pipe as JSON.
TEST(ListCells, StoredEntitiesAreDecodedOnceAndShownAsText) {
    const std::string script =
        "const cells = require(process.argv[2]);\n"
        "const values = JSON.parse(require('fs').readFileSync(0, 'utf8'));\n"
        "console.log(JSON.stringify(values.map(v => [cells.KvCellText(v, 'display'), cells.KvCellText(v, 'sort')])));\n";
    kv::test::TTempDir dir;
    kv::test::WriteWholeFile(dir / "run.js", script);
    // "&amp;lt;b&amp;gt;" decoded once is the text "&lt;b&gt;"; a second pass would turn it into
    // "<b>". The references to 0 and 99999999 must stay as typed, the latter lying beyond the last
    // Unicode code point, 0x10FFFF.
    const nlohmann::json values = {"M\xC3\xBCller &amp; Co.",
                                   "&lt;img src=x onerror=alert(1)&gt;",
                                   "<img src=x onerror=alert(2)>",
                                   "&amp;lt;b&amp;gt;",
                                   "K&#246;ln &#x2603; &#0; &#99999999;",
                                   nullptr,
                                   42};
    kv::test::WriteWholeFile(dir / "values.json", values.dump());
    const std::string command = "node " + (dir / "run.js").string() + " " + KV_SOURCE_DIR + "/ui/js/cells.js < " +
                                (dir / "values.json").string();
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char buffer[4096];
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
    ASSERT_EQ(pclose(pipe), 0) << output;
    const nlohmann::json cells = nlohmann::json::parse(output);
    using nlohmann::json;
    // The outer json::array is needed: nlohmann reads a braced list made up of pairs that begin
    // with a string as an object, which could not equal node's array.
    const json expected = json::array({
        json::array({"M\xC3\xBCller &amp; Co.", "M\xC3\xBCller & Co."}),
        json::array({"&lt;img src=x onerror=alert(1)&gt;", "<img src=x onerror=alert(1)>"}),
        json::array({"&lt;img src=x onerror=alert(2)&gt;", "<img src=x onerror=alert(2)>"}),
        json::array({"&amp;lt;b&amp;gt;", "&lt;b&gt;"}),
        json::array({"K\xC3\xB6ln \xE2\x98\x83 &amp;#0; &amp;#99999999;", "K\xC3\xB6ln \xE2\x98\x83 &#0; &#99999999;"}),
        json::array({"", ""}),
        json::array({"42", "42"})});
    EXPECT_EQ(cells, expected);
}

}  // namespace
}  // namespace kv::appdata
