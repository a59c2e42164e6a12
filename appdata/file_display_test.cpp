// Tests of "/showfile.php": XML and HTML files for display, only from the program's own folders.
#include "appdata/file_display.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include "appdata/base64.h"
#include "appdata/test_main_services.h"
#include "appdata/test_request.h"
#include "base/exceptions.h"
#include "base/file_routines.h"
#include "base/url_encoding.h"
#include "tests/support/temp_dir.h"

namespace kv::appdata {
namespace {

namespace fs = std::filesystem;
using kv::test::WriteWholeFile;
using test::TTestRequest;

// A UI folder and a temporary folder the route may serve from, and a folder beside them it must not.
class FileDisplay : public ::testing::Test {
protected:
    // Everything the tests read is laid out here once; the marker texts in the files outside
    // ("<secret", "SQLite") let the refusal test see whether any of their content reached a reply.
    FileDisplay() : services(dir / "ui") {
        fs::create_directories(dir / "ui" / "sub");
        fs::create_directories(dir / "tmp");
        fs::create_directories(dir / "outside");
        const char* old = std::getenv("TMPDIR");
        if (old) oldTmp = old;
        // TMPDIR has to point into dir before NewTempFileName runs below, so that the report and
        // its folder are created under this fixture's tree.
        setenv("TMPDIR", (dir / "tmp").c_str(), 1);
        WriteWholeFile(dir / "ui" / "sub" / "a.xml", "\xEF\xBB\xBF<a>\xC3\xA4</a>");
        WriteWholeFile(dir / "ui" / "page.html", "<p>page</p>");
        // The program's own temporary file, and what anybody may put into the shared folder.
        report = base::NewTempFileName(".htm");
        WriteWholeFile(report, "<p>report</p>");
        WriteWholeFile(dir / "tmp" / "shared.html", "<p>shared</p>");
        WriteWholeFile(dir / "outside" / "firma.kv", "SQLite format 3");
        // The link's name ends in ".xml", so ShowFileRoute takes the XML branch and the refusal
        // has to come from ReadDisplayableFile.
        fs::create_symlink(dir / "outside" / "firma.kv", dir / "tmp" / "project.xml");
        // Link and target both lie in folders the route serves, so this one is refused only for
        // being a link.
        fs::create_symlink(dir / "ui" / "sub" / "a.xml", fs::path(report).parent_path() / "ui-link.xml");
        WriteWholeFile(dir / "outside" / "secret.xml", "<secret/>");
        WriteWholeFile(dir / "outside" / "secret.html", "<p>secret</p>");
        fs::create_symlink(dir / "outside" / "secret.xml", dir / "ui" / "link.xml");
    }
    ~FileDisplay() override {
        // The environment belongs to the whole process: without this, later tests would still see
        // this fixture's path. oldTmp is empty when the variable was not set before.
        if (oldTmp.empty())
            unsetenv("TMPDIR");
        else
            setenv("TMPDIR", oldTmp.c_str(), 1);
    }
    // The name is encoded twice because the request's query takes off one layer and ShowFileRoute
    // the other: "%" travels as "%2525". A refused HTML file throws through this helper, so the
    // tests pass it only refused XML names.
    TTestRequest Show(const std::string& file) {
        TTestRequest request("https://kalvora.ui/showfile.php?file=" +
                             base::URLEncodeText(base::URLEncodeText(file)));
        EXPECT_FALSE(ShowFileRoute(request.Request));
        return request;
    }

    // Declared before services, which takes a path below it: members are constructed in this order
    // and destroyed in reverse.
    kv::test::TTempDir dir;
    std::string oldTmp;
    test::TTestMainServices services;
    std::string report;
};

TEST_F(FileDisplay, ServesFilesOfTheProgramsFolders) {
    const std::string ui = (dir / "ui").string();
    // Extensions are compared by case, so ".HTML" and ".XML" enter neither branch and leave body
    // and header empty, as does a folder, whose name has no extension.
    struct Case {
        std::string file, body, type;
    } cases[] = {
        {ui + "/sub/a.xml", "<a>\xC3\xA4</a>", "text/xml; charset=UTF-8"},
        {ui + "\\sub\\a.xml", "<a>\xC3\xA4</a>", "text/xml; charset=UTF-8"},
        {ui + "/page.html", "<p>page</p>", "text/html; charset=UTF-8"},
        {report, "<p>report</p>", "text/html; charset=UTF-8"},
        {ui + "/page.HTML", "", ""},
        {ui + "/sub/a.XML", "", ""},
        {ui + "/sub", "", ""},
    };
    for (const auto& c : cases) {
        TTestRequest request = Show(c.file);
        EXPECT_EQ(request.Body, c.body) << c.file;
        EXPECT_EQ(request.Header("Content-Type"), c.type) << c.file;
    }
}

TEST_F(FileDisplay, RefusesFilesOutsideThem) {
    const std::string hint = "<br>Stellen Sie sicher, dass keine andere Anwendung die Datei blockiert oder loescht.";
    // One reason for refusal each: a folder outside, "../" resolved to that folder, a link leading
    // out, a missing file, a link to the database, and a link to a servable file.
    for (const std::string& file :
         {(dir / "outside" / "secret.xml").string(), (dir / "ui" / ".." / "outside" / "secret.xml").string(),
          (dir / "ui" / "link.xml").string(), (dir / "ui" / "missing.xml").string(),
          (dir / "tmp" / "project.xml").string(), (fs::path(report).parent_path() / "ui-link.xml").string()}) {
        TTestRequest request = Show(file);
        EXPECT_EQ(request.Body.find("<secret"), std::string::npos) << file;
        EXPECT_EQ(request.Body.find("SQLite"), std::string::npos) << file;
        EXPECT_EQ(request.Body.find("<a>"), std::string::npos) << file;
        EXPECT_TRUE(request.Body.ends_with(hint)) << request.Body;
        EXPECT_EQ(request.Header("Content-Type"), "text/html; charset=UTF-8");
        EXPECT_EQ(request.Header("Content-Security-Policy"), "script-src 'none'");
    }
    // A name that arrives twice encoded is shown as text in the error page.
    TTestRequest reflected = Show("<img src=x onerror=alert(1)>\"'.xml");
    // This name has no folder part, so resolving its empty parent path fails and the refusal
    // message quotes the name.
    EXPECT_EQ(reflected.Body.find("<img"), std::string::npos) << reflected.Body;
    EXPECT_NE(reflected.Body.find("&lt;img src=x onerror=alert(1)&gt;&quot;&#39;.xml"), std::string::npos)
        << reflected.Body;
    // The HTML branch catches nothing: the error leaves the route before Body is assigned. The
    // first file lies directly in TMPDIR, which is not the private folder below it.
    for (const fs::path& file : {dir / "tmp" / "shared.html", dir / "ui" / ".." / "outside" / "secret.html"}) {
        TTestRequest html("https://kalvora.ui/showfile.php?file=" + base::URLEncodeText(file.string()));
        EXPECT_THROW(ShowFileRoute(html.Request), base::EFOpenError) << file;
        EXPECT_EQ(html.Body, "");
    }
}

// The name is decoded a second time; a name that is no percent encoding the second time is
// refused with a German text.
TEST_F(FileDisplay, ANameThatDoesNotDecodeTwiceIsRefusedInGerman) {
    // Encoded once only: the query turns "%25zz" into "%zz", on which the route's own decoding
    // then fails.
    TTestRequest request("https://kalvora.ui/showfile.php?file=" + base::URLEncodeText((dir / "ui" / "a%zz.xml").string()));
    try {
        // The decoding comes before the route's try block, so even an ".xml" name gets no error
        // page here.
        ShowFileRoute(request.Request);
        ADD_FAILURE() << "decoded";
    } catch (const base::EConvertError& error) {
        // Positions count from 1, in bytes: after a folder path of 5 bytes, "/" is at 6, "a" at 7
        // and "%" at 8.
        const std::string position = std::to_string((dir / "ui").string().size() + 3);
        EXPECT_EQ(std::string(error.what()), "Ungültige Prozent-Kodierung an Stelle " + position +
                                                 ": \"%zz\" (auf \"%\" müssen zwei Hexadezimalziffern folgen).");
    }
    EXPECT_EQ(request.Body, "");
}

TEST(ShowContent, AnswersByContentTypeAndAlwaysWithoutScripts) {
    struct Case {
        const char* type;
        bool answers;
        const char* contentType;
    } cases[] = {
        {"text/html", true, "text/html; charset=UTF-8"},
        {"text/xml", true, "text/xml; charset=UTF-8"},
        {"application/pdf", true, "application/pdf"},
        {"image/png", false, ""},
        {"application/xhtml+xml;x=/pdf", false, ""},
        {"application/pdf+html", false, ""},
    };
    // The literal is split before "e" because a hex escape takes every hex digit that follows:
    // "\x9Fe" would be read as one number.
    const std::string content = "<p>Gr\xC3\xBC\xC3\x9F" "e</p><script>x()</script>";
    for (const auto& c : cases) {
        TTestRequest request("https://kalvora.ui/showcontent.php?Content-Type=" + base::URLEncodeText(c.type) +
                             "&Content=" + ShowContentValue(content));
        EXPECT_EQ(ShowContentRoute(request.Request), c.answers) << c.type;
        // The script element comes back unchanged: the route does not filter content, it relies on
        // the policy header checked below.
        EXPECT_EQ(request.Body, c.answers ? content : "") << c.type;
        EXPECT_EQ(request.Header("Content-Type"), c.contentType) << c.type;
        EXPECT_EQ(request.Header("Content-Security-Policy"), c.answers ? "script-src 'none'" : "") << c.type;
    }
}

TEST(ShowContent, EveryByteArrivesAsTheCallerSentIt) {
    std::string allBytes;
    // Includes byte 0, so the comparison covers the full length of the string and not just the
    // part before a terminator.
    for (int b = 0; b < 256; ++b) allBytes += static_cast<char>(b);
    // UTF-8 whose bytes include the five the ANSI code page leaves undefined (C5 90, C5 9D, ...).
    const std::string text = "Gr\xC3\xBC\xC3\x9F" "e \xC5\x90 \xC5\x9D \xC2\x81\xC2\x8D\xC2\x8F";
    for (const std::string& bytes : {allBytes, text}) {
        TTestRequest request("https://kalvora.ui/showcontent.php?Content-Type=text%2Fhtml&Content=" +
                             ShowContentValue(bytes));
        ASSERT_TRUE(ShowContentRoute(request.Request));
        // Byte C3, for example, travels as the UTF-8 pair C3 83 inside the Base64, and UTF8ToAnsi
        // turns the pair back into one byte.
        EXPECT_EQ(request.Body, bytes);
    }
}

TEST(ShowContent, MissingOrDamagedContent) {
    TTestRequest missing("https://kalvora.ui/showcontent.php?Content-Type=text%2Fhtml");
    EXPECT_FALSE(ShowContentRoute(missing.Request));
    EXPECT_EQ(missing.Body, "");

    // A "+" the caller forgot to encode arrives as a blank.
    TTestRequest plus("https://kalvora.ui/showcontent.php?Content-Type=text%2Fplain&Content=Pj4+");
    // Three bytes 3E give the sextets 15, 35, 56 and 62, which is "Pj4+"; the blank must become
    // "+" again or the last sextet is lost.
    EXPECT_TRUE(ShowContentRoute(plus.Request));
    EXPECT_EQ(plus.Body, ">>>");

    // Characters outside the alphabet are skipped.
    TTestRequest damaged("https://kalvora.ui/showcontent.php?Content-Type=text%2Fhtml&Content=P%21j4%21%2B");
    // The query decodes to "P!j4!+", which without the two "!" is the same "Pj4+".
    EXPECT_TRUE(ShowContentRoute(damaged.Request));
    EXPECT_EQ(damaged.Body, ">>>");
}

}  // namespace
}  // namespace kv::appdata
