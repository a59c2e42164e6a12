// Which origins a page may reach: the program's own pages reach the program, HTML from anywhere
// else never does, and a window opens outside origins only when it was allowed them.
#include "webview/webview_test_page.h"

#include "tests/support/loopback_http_server.h"

#include <algorithm>
#include <fstream>
#include <functional>

namespace kv::platform {
namespace {

using test::kOrigin;
using test::WebViewPage;
using namespace std::chrono_literals;

// Outside HTML that tries every way to drive the program's request handler.
std::string HostileHtml() {
    const std::string app = kOrigin;
    return "<img src='/ajaxremovedata.php?relative'>"
           "<img src='" + app + "/ajaxremovedata.php?img'>"
           "<img referrerpolicy='no-referrer' src='" + app + "/ajaxremovedata.php?noreferrer'>"
           "<iframe src='" + app + "/ajaxremovedata.php?frame'></iframe>"
           "<iframe src=\"data:text/html,<img src='" + app + "/ajaxremovedata.php?dataframe'>\"></iframe>"
           "<script>fetch('" + app + "/ajaxremovedata.php?fetch', {mode: 'no-cors', referrerPolicy: 'no-referrer'})"
           ".catch(() => {});</script>"
           "<form id='f' method='post' action='" + app + "/ajaxsavesettings.php'><input name='Seller' value='x'></form>"
           "<script>setTimeout(() => document.getElementById('f').submit(), 50)</script>";
}

TEST_F(WebViewPage, ShowsLargeHtmlTextFromAnOriginOfItsOwnThatNeverReachesTheProgram) {
    FPages["/index.html"] = "<title>Start</title>";
    Start();
    Load("/index.html");
    // A validator report of 1.9 MB: too long for a data: address.
    std::string report = "<!DOCTYPE html><html><head><meta charset='utf-8'><title>Prüfbericht</title></head><body>";
    report += "<img src='/ajaxremovedata.php'><img src='" + std::string(kOrigin) + "/ajaxremovedata.php'>";
    while (report.size() < 1900 * 1024) report += "<p>BR-CO-15: Rechnungsbetrag stimmt nicht mit der Summe überein.</p>\n";
    report += "</body></html>";
    LoadString(report);
    ASSERT_FALSE(FCompleted.empty());
    EXPECT_TRUE(FCompleted.back().IsSuccess);
    EXPECT_EQ(Evaluate("document.title"), "\"Prüfbericht\"");
    EXPECT_EQ(Evaluate("document.querySelectorAll('p').length > 25000"), "true");
    EXPECT_TRUE(View().IsStringContentUri(View().Source())) << View().Source();
    Settle();
    EXPECT_FALSE(Reached("ajaxremovedata"));

    // Beyond the limit the call fails and the page stays.
    EXPECT_EQ(View().NavigateToString(std::string(2 * 1024 * 1024 + 1, 'x')), E_INVALIDARG);
    EXPECT_EQ(Evaluate("document.title"), "\"Prüfbericht\"");
}

TEST_F(WebViewPage, RefusesAppRequestsFromOutsideHtmlWithoutTheProgramSeeingThem) {
    // The app's own page uses the same ways; all of them must keep working.
    FPages["/index.html"] =
        "<title>Start</title><img src='/own.php?img'><img referrerpolicy='no-referrer' src='/own.php?noreferrer'>"
        "<iframe src='/own.php?frame'></iframe><iframe srcdoc=\"<img src='/own.php?srcdoc'>\"></iframe>"
        "<script>fetch('/own.php?fetch', {referrerPolicy: 'no-referrer'})</script>";
    FPages["/own.php"] = "ok";
    FPages["/ajaxremovedata.php"] = "removed";
    FPages["/ajaxsavesettings.php"] = "saved";
    std::filesystem::path received = FFolder / "received";
    std::filesystem::create_directories(received);
    std::ofstream(received / "invoice.html") << HostileHtml();
    std::string quoted;
    for (char c : HostileHtml()) quoted += c == '"' ? std::string("&quot;") : c == '&' ? std::string("&amp;") : std::string(1, c);
    FPages["/sandboxed.html"] = "<iframe sandbox='allow-scripts allow-forms' srcdoc=\"" + quoted + "\"></iframe>";
    Start();
    ASSERT_EQ(View().SetVirtualHostNameToFolderMapping("files.kvtest.invalid", received, THostResourceAccessKind::Allow),
              S_OK);
    // Every request the page made, whether or not it reached the program.
    std::vector<std::string> attempted;
    View().AddDevToolsProtocolEventHandler("Fetch.requestPaused", [&](const std::string& params) {
        attempted.push_back(json::parse(params)["request"].value("url", ""));
    });
    auto attemptedCount = [&](const std::string& part) {
        return std::count_if(attempted.begin(), attempted.end(),
                             [&](const std::string& url) { return url.find(part) != std::string::npos; });
    };
    Load("/index.html");
    // The page's load does not wait for its fetch, and a busy machine answers late: each is awaited.
    for (const char* own : {"?img", "?noreferrer", "?frame", "?srcdoc", "?fetch"})
        EXPECT_TRUE(Pump([&] { return Reached(std::string("own.php") + own); })) << own;

    // Outside HTML as a string, from a mapped folder, and in an opaque (sandboxed) frame of an app page.
    const std::vector<std::function<void()>> sources = {
        [&] { LoadString(HostileHtml()); },
        [&] { ASSERT_EQ(View().Navigate("https://files.kvtest.invalid/invoice.html"), S_OK); },
        [&] { Load("/sandboxed.html"); }};
    for (std::size_t i = 0; i < sources.size(); ++i) {
        SCOPED_TRACE("source " + std::to_string(i));
        attempted.clear();
        sources[i]();
        ASSERT_TRUE(Pump([&] {
            return attemptedCount("ajaxsavesettings") > 0 && attemptedCount("?fetch") > 0 && attemptedCount("?noreferrer") > 0;
        })) << "the hostile page ran";
        if (i < 2) {  // the form navigates the main frame: its answer is a 403 page
            EXPECT_TRUE(Pump([&] { return !FCompleted.empty() && FCompleted.back().HttpStatusCode == 403; }));
        }
        EXPECT_TRUE(Pump([&] { return attemptedCount("ajaxremovedata") >= 4; })) << "the hostile page's tries came";
        Settle();
        EXPECT_FALSE(Reached("ajaxremovedata"));
        EXPECT_FALSE(Reached("ajaxsavesettings"));
    }

    // The host's own navigation from outside HTML back to the app is served.
    LoadString("<title>Bericht</title>");
    Load("/ajaxsavesettings.php");
    EXPECT_TRUE(FCompleted.back().IsSuccess);
    EXPECT_TRUE(Reached("ajaxsavesettings"));
}

// A window allowed outside origins (the sign-in window) opens those and nothing else outside;
// without the option, outside origins stay closed.
TEST_F(WebViewPage, OpensOutsideOriginsOnlyWhenAllowed) {
    kv::test::TLoopbackHttpServer provider(
        {{"/login", {"text/html; charset=utf-8", "<title>Anmelden</title><img src='" + std::string(kOrigin) +
                                                     "/ajaxremovedata.php'>"}}});
    kv::test::TLoopbackHttpServer other({{"/x", {"text/plain", "x"}}});
    FPages["/ajaxremovedata.php"] = "removed";
    for (bool allowed : {false, true}) {
        SCOPED_TRACE(allowed ? "allowed" : "not allowed");
        TearDown();
        SetUp();
        FCompleted.clear();
        FOptions.AllowedOutsideOrigins.clear();
        if (allowed) FOptions.AllowedOutsideOrigins = {provider.Origin(), "https://*.kvtest-provider.invalid"};
        Start();
        std::size_t before = provider.Requests().size();
        ASSERT_EQ(View().Navigate(provider.Origin() + "/login"), S_OK);
        ASSERT_TRUE(Pump([&] { return !FCompleted.empty(); }));
        EXPECT_EQ(FCompleted.back().IsSuccess, allowed);
        EXPECT_EQ(provider.Requests().size() > before, allowed);
        if (allowed) {
            EXPECT_EQ(Evaluate("document.title"), "\"Anmelden\"");
        }
        EXPECT_EQ(Evaluate("fetch('" + other.Origin() + "/x').then(() => 'reached', () => 'blocked')"), "{}");
        Settle();
        EXPECT_TRUE(other.Requests().empty());
        EXPECT_FALSE(Reached("ajaxremovedata"));
    }
}

TEST(WebViewEnvironment, RefusesOptionsThatDoNotHoldTogether) {
    struct TCase {
        const char* Name;
        std::vector<std::string> Outside;
        std::string StringOrigin;
    } cases[] = {{"path in an outside origin", {"https://login.example.com/path"}, "https://string-content.invalid"},
                 {"no scheme", {"login.example.com"}, "https://string-content.invalid"},
                 {"wildcard in the middle", {"https://login.*.com"}, "https://string-content.invalid"},
                 {"string content on the app origin", {}, kOrigin}};
    for (auto& c : cases) {
        TEnvironmentOptions options;
        options.AppOrigin = kOrigin;
        options.AllowedOutsideOrigins = c.Outside;
        options.StringContentOrigin = c.StringOrigin;
        EXPECT_EQ(WebViewRuntime::CreateEnvironmentWithOptions("", "/nonexistent-profile", options,
                                                               [](HRESULT, std::shared_ptr<TWebViewEnvironment>) {}),
                  E_INVALIDARG)
            << c.Name;
    }
}

}  // namespace
}  // namespace kv::platform
