// Tests of the answers to the requests of the program's browsers: routes, files, dates and types.
#include "host/browser/web_request_server.h"

#include "host/browser/http_date.h"
#include "host/browser/ui_origin.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

namespace kv::host {
namespace {

// The application data's side, answering by path: a fixed reply, a Base64 reply, or nothing.
class TFixturePages : public IPageServices {
public:
    // Grows by one entry for each call of the handler, so an empty list proves that the server did
    // not ask it.
    std::vector<std::string> URLs;
    // Copied rather than pointed to, so that a test can still read the headers after the request
    // has returned.
    kv::base::TStringList LastRequestHeaders;
    // Empty unless a test fills it; the server then expands pages without values and no image tag
    // appears.
    std::string Logo;

    void ProcessRequest(std::string& Body, const std::string& URL, const std::string&,
                        const kv::base::TStringList* RequestHeaders, kv::base::TStream*,
                        kv::base::TStringList& ResponseHeaders, bool) override {
        URLs.push_back(URL);
        if (RequestHeaders) LastRequestHeaders = *RequestHeaders;
        // A URL that matches neither branch leaves body and headers untouched. That stands for "no
        // endpoint answered", upon which the server looks for a file of that name.
        if (URL.find("/list.php") != std::string::npos) {
            ResponseHeaders.Add("Expires=Mon, 26 Jul 1997 05:00:00 GMT");
            ResponseHeaders.Add("Content-Type=text/html; charset=UTF-8");
            Body = "{\"draw\":1}";
        } else if (URL.find("/hello.php") != std::string::npos) {
            // The marker tells the server that the body is Base64 text: "SGVsbG8=" has to arrive
            // as "Hello".
            ResponseHeaders.Add("X-Encoding=base64");
            ResponseHeaders.Add("Content-Type=application/octet-stream");
            Body = "SGVsbG8=";
        }
    }
    std::string ExpandPageTemplate(const std::vector<std::string>& kinds, const kv::base::TStringList* values,
                                   const std::string& Page, const std::string&, int) override {
        // The added text names the first kind and makes the page longer, so a test sees both that
        // the expansion ran and which length was reported.
        std::string expanded = Page + "<!-- expanded by " + kinds.at(0) + " -->";
        if (values) expanded += "<img src='" + values->Values("CompanyLogo") + "'>";
        return expanded;
    }
    std::string GetSellerSetting(const std::string& Name) override { return Name == "CompanyLogo" ? Logo : ""; }
};

struct TReply {
    int Code = 0;
    std::string Reason, Headers, Body;
    // Tells a missing stream from an empty one, since Body is empty in both cases.
    bool HasContent = false;
    // Line breaks are put around both sides so that the first and last lines match too, and only
    // as a whole: "Content-Type: text/html" does not match a line that goes on with ";
    // charset=UTF-8".
    bool HasHeader(const std::string& line) const { return ("\r\n" + Headers + "\r\n").find("\r\n" + line + "\r\n") != std::string::npos; }
    // Compares the start of a line up to the colon, with case counting.
    bool HasHeaderName(const std::string& name) const { return ("\r\n" + Headers).find("\r\n" + name + ":") != std::string::npos; }
};

class WebRequestServer : public ::testing::Test {
protected:
    void SetUp() override {
        kv::test::WriteWholeFile(FFolder / "dashboard.html", "0123456789");
        std::filesystem::create_directories(FFolder.Path() / "css");
        kv::test::WriteWholeFile(FFolder / "css/site.css", "h1{}");
        kv::test::WriteWholeFile(FFolder / "dashboard.js", "var x;");
        kv::test::WriteWholeFile(FFolder / "foo.xyz", "xyz");
        kv::test::WriteWholeFile(FFolder / "data.php", "<?php ?>");
    }

    // Each request gets a new server, while FPages lives for the whole test; its recorded URLs
    // pile up over several requests unless a test clears them.
    TReply Request(const std::string& path, const kv::platform::THttpHeaders& headers = {}) {
        TWebRequestServer server(FFolder.Path(), FPages);
        TReply reply;
        bool cancel = false;
        std::unique_ptr<kv::base::TStream> content;
        std::int32_t code = 200;
        // Starts as a text no test expects, so a reason of "OK" must have been written by the
        // server.
        std::string reason = "OK found";
        server.mainEdgeBrowserWebRequest(nullptr, cancel, std::string(UIOrigin) + path, "GET", headers, nullptr, content,
                                         reply.Headers, code, reason);
        EXPECT_FALSE(cancel);
        reply.Code = code;
        reply.Reason = reason;
        reply.HasContent = content != nullptr;
        if (content) {
            // Rewound first, so that the body is read whole wherever the server left the position.
            content->SetPosition(0);
            reply.Body = content->ReadRest();
        }
        return reply;
    }

    kv::test::TTempDir FFolder;
    TFixturePages FPages;
};

TEST_F(WebRequestServer, PhpPathsGoToTheHandlerWithTheWholeUri) {
    TReply reply = Request("/list.php?draw=1&start=0");
    ASSERT_EQ(FPages.URLs, std::vector<std::string>{std::string(UIOrigin) + "/list.php?draw=1&start=0"});
    EXPECT_EQ(reply.Code, 200);
    EXPECT_EQ(reply.Reason, "OK");
    EXPECT_EQ(reply.Body, "{\"draw\":1}");
    // Searching backwards from position 0 can only match at the very start, so this checks a
    // prefix: the endpoint's "Name=Value" entries become "Name: Value" lines in their order, and
    // the server's own Date follows.
    EXPECT_EQ(reply.Headers.rfind("Expires: Mon, 26 Jul 1997 05:00:00 GMT\r\nContent-Type: text/html; charset=UTF-8\r\nDate: ", 0), 0u)
        << reply.Headers;
    EXPECT_TRUE(reply.HasHeaderName("Last-Modified"));
    EXPECT_NE(reply.Headers.substr(reply.Headers.size() - 4), std::string(" GMT\r\n")) << "no line break after the last line";
}

TEST_F(WebRequestServer, Base64RepliesAreDecodedAndTheirMarkerRemoved) {
    TReply reply = Request("/hello.php");
    EXPECT_EQ(reply.Body, "Hello");
    EXPECT_FALSE(reply.HasHeaderName("X-Encoding"));
    EXPECT_TRUE(reply.HasHeader("Content-Type: application/octet-stream"));
}

// Each case runs through the same request path; the query is cut off before the file lookup, so
// "/css/site.css?v=3" finds css/site.css.
TEST_F(WebRequestServer, FilesAreServedWithTheirTypeAndMissingOnesAre404) {
    struct TCase {
        const char* Path;
        int Code;
        const char* ContentType;  // nullptr: no headers at all
        const char* Body;
    } cases[] = {
        {"/css/site.css?v=3", 200, "text/css", "h1{}"},
        {"/foo.xyz", 200, "application/binary", "xyz"},
        {"/missing.css", 404, nullptr, ""},
        {"/css", 404, nullptr, ""},                       // a folder is no file
        {"/missing.php", 404, nullptr, ""},               // no endpoint answered and no such file
        {"/data.php", 200, "application/binary", "<?php ?>"},  // no endpoint: served as a file, no type for php
        {"/data.php?x=1?y=2", 404, nullptr, ""},  // cut at the last "?": the file "data.php?x=1" is looked up
        {"/../secret.txt", 404, nullptr, ""},
    };
    // The file really exists one level above the UI folder, so its 404 shows that the path is
    // refused and not just that nothing was found.
    kv::test::WriteWholeFile(FFolder.Path().parent_path() / "secret.txt", "secret");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Path);
        FPages.URLs.clear();
        TReply reply = Request(c.Path);
        EXPECT_EQ(reply.Code, c.Code);
        EXPECT_EQ(reply.Body, c.Body);
        if (c.ContentType) {
            EXPECT_EQ(reply.Reason, "OK");
            EXPECT_TRUE(reply.HasHeader(std::string("Content-Type: ") + c.ContentType)) << reply.Headers;
            EXPECT_TRUE(reply.HasHeader("Content-Length: " + std::to_string(std::string(c.Body).size())));
            // Ordinary files carry no expiry date, unlike the dashboard files tested below.
            EXPECT_FALSE(reply.HasHeaderName("Expires"));
        } else {
            EXPECT_EQ(reply.Reason, "Not found");
            EXPECT_TRUE(reply.Headers.empty());
            EXPECT_FALSE(reply.HasContent);
        }
    }
    // Lies beside the UI folder and not in it, so it is removed here by hand.
    std::filesystem::remove(FFolder.Path().parent_path() / "secret.txt");
    // The table's earlier ".php" cases did reach the handler; the list must be emptied for the
    // check below to speak of this one request.
    FPages.URLs.clear();
    Request("/data.php?x=1?y=2");
    EXPECT_TRUE(FPages.URLs.empty()) << "the extension reads php?x=1, so the handler is not asked";
}

TEST_F(WebRequestServer, PagesAreExpandedAndDashboardsNeverCached) {
    TReply page = Request("/dashboard.html");
    EXPECT_EQ(page.Body, "0123456789<!-- expanded by name -->");
    // Ten characters of the file plus 25 of the added comment give 35; the file's own size of 10
    // would cut the page short.
    EXPECT_TRUE(page.HasHeader("Content-Length: " + std::to_string(page.Body.size()))) << "the expanded length counts";
    EXPECT_TRUE(page.HasHeader("Content-Type: text/html"));
    EXPECT_TRUE(page.HasHeader("Expires: Mon, 26 Jul 1997 05:00:00 GMT"));
    // The script gets the same long-past date, which makes a stored copy stale at once.
    EXPECT_TRUE(Request("/dashboard.js").HasHeader("Expires: Mon, 26 Jul 1997 05:00:00 GMT"));

    // A filled setting reaches the template as the value "CompanyLogo", which the fixture turns
    // into the image tag.
    FPages.Logo = "data:image/png;base64,AAAA";
    EXPECT_EQ(Request("/dashboard.html").Body, "0123456789<!-- expanded by name --><img src='data:image/png;base64,AAAA'>");
}

// Header names are matched without regard to case: "X-Test" and "x-test" fall into one entry, so
// three headers sent leave two, and the later value wins.
TEST_F(WebRequestServer, RepeatedRequestHeadersKeepTheLastValue) {
    Request("/list.php", {{"Accept", "text/html"}, {"X-Test", "first"}, {"x-test", "second"}});
    EXPECT_EQ(FPages.LastRequestHeaders.Values("X-Test"), "second");
    EXPECT_EQ(FPages.LastRequestHeaders.Values("Accept"), "text/html");
    EXPECT_EQ(FPages.LastRequestHeaders.Count(), 2);
}

TEST(MimeTypes, TableHoldsEachExtensionOnce) {
    TFixturePages pages;
    // The table is filled by the constructor, which does not need the UI folder to exist.
    TWebRequestServer server("/nonexistent", pages);
    const auto& types = server.MimeTypes();
    EXPECT_EQ(types.Values("aif"), "audio/x-aiff");
    EXPECT_EQ(types.Values("woff2"), "font/woff2");
    EXPECT_EQ(types.Values("ico"), "image/vnd.microsoft.icon");
    // An extension without an entry reads as empty text; the server then answers with
    // "application/binary", as the data.php case shows.
    EXPECT_EQ(types.Values("php"), "");
    EXPECT_EQ(types.Count(), 112) << "115 pairs less the three repeated aif entries";
}

// The first value checks a full date, the second the start of Unix time, where day and hours need
// their leading zeros.
TEST(HttpDate, IsWrittenAsRfc1123InGmt) {
    EXPECT_EQ(HttpDate(std::chrono::system_clock::from_time_t(784111777)), "Sun, 06 Nov 1994 08:49:37 GMT");
    EXPECT_EQ(HttpDate(std::chrono::system_clock::from_time_t(0)), "Thu, 01 Jan 1970 00:00:00 GMT");
}

}  // namespace
}  // namespace kv::host
