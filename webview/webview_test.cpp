// Tests of one page in a browser over the DevTools protocol: scripts, messages, navigations and events.
#include "webview/process_group.h"
#include "webview/webview_test_page.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <map>
#include <utility>
#include <vector>
#include <sstream>

#include <nlohmann/json.hpp>
#include <unistd.h>

namespace kv::platform {
namespace {

using test::kOrigin;
using test::WebViewPage;
using namespace std::chrono_literals;

// Pages are entered by path before Start and served under the app origin. The test then goes
// through a normal load, a posted binary body, a missing page and a foreign address.
TEST_F(WebViewPage, ServesTheAppOriginAndPassesExactRequestBodies) {
    FPages["/index.html"] = "<title>Start</title><p>Grüße</p>";
    FPages["/echo.php"] = "ok";
    Start();
    Load("/index.html");
    ASSERT_TRUE(FCompleted.back().IsSuccess);
    // Evaluate gives the value back as JSON text, hence the quotes inside the expected string. The
    // umlaut and ß show that the page's UTF-8 arrived intact.
    EXPECT_EQ(Evaluate("document.querySelector('p').textContent"), "\"Grüße\"");
    EXPECT_EQ(Evaluate("window.isSecureContext"), "true");

    // Binary body with a byte that is not UTF-8: the handler must see every byte.
    EXPECT_EQ(Evaluate("(() => { const x = new XMLHttpRequest(); x.open('POST', '/echo.php', false);"
                       "x.send(new Uint8Array([0, 1, 2, 255, 254])); return x.status + ':' + x.responseText; })()"),
              "\"200:ok\"");
    // back() on an empty vector is undefined, so the test stops here if no request was recorded.
    // The script's request is synchronous, so the POST has been answered by the time Evaluate
    // returns.
    ASSERT_FALSE(FRequests.empty());
    EXPECT_EQ(FRequests.back().Method, "POST");
    ASSERT_TRUE(FRequests.back().Content.has_value());
    // The length 5 is needed because the body starts with a zero byte; without it the expected
    // string would end there and be empty.
    EXPECT_EQ(*FRequests.back().Content, std::string("\x00\x01\x02\xff\xfe", 5));

    // A missing page is answered 404 and the navigation is reported as failed.
    Load("/missing.html");
    EXPECT_FALSE(FCompleted.back().IsSuccess);
    EXPECT_EQ(FCompleted.back().HttpStatusCode, 404);

    // No other origin is reachable, and the program never sees those requests.
    std::size_t seen = FRequests.size();
    // Loads a working page again, so that the script below runs in the app origin and not in the
    // failed navigation's page.
    Load("/index.html");
    // A synchronous request that fails on the network throws from send, and the catch turns that
    // into a value the test can compare.
    EXPECT_EQ(Evaluate("(function(){ const x = new XMLHttpRequest();"
                       "try { x.open('GET', 'https://example.com/y', false); x.send(); return 'reached'; }"
                       "catch (e) { return 'failed'; } })()"),
              "\"failed\"");
    // Looks at the addresses and not just at the count, because the reload of the start page may
    // itself have added requests since seen was taken.
    for (std::size_t i = seen; i < FRequests.size(); ++i) EXPECT_EQ(FRequests[i].Uri.find("example.com"), std::string::npos);
}

// The page embeds a frame from a second, mapped host whose script posts a message while it loads.
// Only the messages posted by the page itself may reach the handler.
TEST_F(WebViewPage, AcceptsMessagesOnlyFromPagesOfTheAppOrigin) {
    FPages["/index.html"] = "<title>x</title><iframe src='https://files.kvtest.invalid/frame.html'></iframe>";
    std::filesystem::path hostFolder = FFolder / "hosted";
    std::filesystem::create_directories(hostFolder);
    std::ofstream(hostFolder / "frame.html") << "<script>window.chrome.webview.postMessage('from frame')</script>";
    Start();
    // Mapped before the load, because the frame is requested as soon as the page is parsed.
    ASSERT_EQ(View().SetVirtualHostNameToFolderMapping("files.kvtest.invalid", hostFolder, THostResourceAccessKind::DenyCors),
              S_OK);
    std::vector<std::string> messages;
    // Joins each text with its source, so the comparison at the end checks the sender as well as
    // the content.
    View().WebMessageReceived.Add([&](const TWebMessageReceivedArgs& args) {
        std::string text;
        EXPECT_EQ(args.TryGetWebMessageAsString(text), S_OK);
        messages.push_back(text + "@" + args.Source);
    });
    Load("/index.html");
    // A page gets null for the document of a frame from another origin.
    ASSERT_EQ(Evaluate("document.querySelector('iframe').contentDocument === null"), "true")
        << "the frame is of another origin";
    Evaluate("window.chrome.webview.postMessage('from page')");
    ASSERT_TRUE(Pump([&] { return !messages.empty(); }));
    // Host -> page and back: the page answers a message from the host.
    Evaluate("window.chrome.webview.addEventListener('message', e => window.chrome.webview.postMessage('echo ' + e.data))");
    // The listener added above answers "ping" with "echo ping", so a second message proves both
    // directions.
    ASSERT_EQ(View().PostWebMessageAsString("ping"), S_OK);
    ASSERT_TRUE(Pump([&] { return messages.size() >= 2; }));
    // Give the frame's message every chance to arrive before checking it never did.
    Evaluate("1");
    // The condition is never true, so the loop keeps handling events for the full 300 ms.
    FLoop.ProcessUntil([] { return false; }, 300ms);
    // Compares the whole list: a message from the frame, a duplicate or a different order would
    // each fail.
    EXPECT_EQ(messages, (std::vector<std::string>{"from page@" + std::string(kOrigin) + "/index.html",
                                                  "echo ping@" + std::string(kOrigin) + "/index.html"}));
}

// Printing answers through a handler, so the test pumps the loop until the result and the bytes
// have arrived.
TEST_F(WebViewPage, PrintsToPdf) {
    FPages["/doc.html"] = "<title>Rechnung</title><h1>Rechnung 2024-001 über 12,50 €</h1>";
    Start();
    Load("/doc.html");
    TPrintSettings settings;
    settings.Landscape = true;
    std::string pdf;
    // Serves as the mark for "not answered yet"; the wait below ends once the handler has replaced
    // it.
    HRESULT printed = E_UNEXPECTED;
    ASSERT_EQ(View().PrintToPdf(settings, [&](HRESULT hr, const std::string& bytes) {
        printed = hr;
        pdf = bytes;
    }),
              S_OK);
    ASSERT_TRUE(Pump([&] { return printed != E_UNEXPECTED; }));
    EXPECT_EQ(printed, S_OK);
    // Every PDF file begins with this signature, so an error text or empty output would be
    // noticed.
    EXPECT_EQ(pdf.substr(0, 5), "%PDF-");
}

// An address typed into a form and sent stays with the program: the browser keeps no autofill
// entry of it and its profile has address, card, password and translation offers switched off,
// also after the browser wrote its own preferences back.
TEST_F(WebViewPage, KeepsNoFormDataAndOffersNoAutofillPasswordOrTranslation) {
    FPages["/buyer.html"] =
        "<title>Kunde</title><form method=post action=/saved.html>"
        "<input name=name autocomplete=name><input name=street autocomplete=street-address>"
        "<input name=zip autocomplete=postal-code><input name=city autocomplete=address-level2>"
        "<input name=mail type=email autocomplete=email><input name=pw type=password autocomplete=new-password>"
        "<button id=save>Speichern</button></form>";
    FPages["/saved.html"] = "<title>Gespeichert</title>";
    Start();
    Load("/buyer.html");
    // Each field is found by its name attribute, for example [name=street], and filled through
    // TypeInto as typed input, not by setting its value in script.
    for (const auto& [field, value] : std::vector<std::pair<std::string, std::string>>{
             {"name", "Gärtnerei Blum"}, {"street", "Am Feld 3"}, {"zip", "24103"}, {"city", "Kiel"},
             {"mail", "blum@example.org"}, {"pw", "geheim123"}})
        TypeInto("[name=" + field + "]", value);
    // Remembered before the click, so that the completed load of the form page cannot be taken for
    // the one that follows sending.
    const std::size_t before = FCompleted.size();
    MouseClick("#save");
    ASSERT_TRUE(Pump([&] { return FCompleted.size() > before && Reached("/saved.html"); }));
    Settle();
    // The view goes first, then the browser is closed, then the environment is released. The
    // profile files are read only after that, when the browser has had its chance to write them.
    FController.reset();
    FEnvironment->CloseBrowser(5000);
    FEnvironment.reset();

    std::ifstream file(FFolder / "Default" / "Preferences");
    ASSERT_TRUE(file) << "the browser profile has no preferences";
    std::stringstream text;
    text << file.rdbuf();
    // With exceptions turned off, broken JSON gives a discarded value, which fails the is_object
    // check below instead of throwing.
    const auto preferences = nlohmann::json::parse(text.str(), nullptr, false);
    ASSERT_TRUE(preferences.is_object());
    // The lookup falls back to true, so a preference that is absent counts as switched on and
    // fails the test.
    for (const char* pointer : {"/autofill/profile_enabled", "/autofill/credit_card_enabled", "/credentials_enable_service",
                                "/profile/password_manager_enabled", "/translate/enabled"})
        EXPECT_EQ(preferences.value(nlohmann::json::json_pointer(pointer), true), false) << pointer;
    // The browser's form data store holds nothing typed into the form.
    for (const char* store : {"Web Data", "Login Data"}) {
        // Opened as binary, since the stores are searched as raw bytes. A store that was never
        // created reads as empty and so holds nothing typed either.
        std::ifstream data(FFolder / "Default" / store, std::ios::binary);
        std::stringstream bytes;
        bytes << data.rdbuf();
        for (const char* typed : {"Blum", "Am Feld 3", "24103", "blum@example.org", "geheim123"})
            EXPECT_EQ(bytes.str().find(typed), std::string::npos) << store << " keeps " << typed;
    }
}

// Kills the browser from outside and checks three things: the failure is reported, a later script
// call does not hang, and no process of its group is left.
TEST_F(WebViewPage, ReportsAKilledBrowserAndLeavesNoProcessBehind) {
    FPages["/index.html"] = "<title>x</title>";
    Start();
    Load("/index.html");
    int pid = FEnvironment->BrowserProcessId();
    // kill treats 0 and negative numbers as process groups, 0 being the test's own, so a missing
    // id must stop the test here.
    ASSERT_GT(pid, 0);
    std::vector<TProcessFailedKind> failures;
    // Added before the kill, so the report cannot be missed.
    View().ProcessFailed.Add([&](TProcessFailedKind kind) { failures.push_back(kind); });
    ::kill(pid, SIGKILL);
    ASSERT_TRUE(Pump([&] { return !failures.empty(); }));
    EXPECT_EQ(failures.front(), TProcessFailedKind::BrowserProcessExited);
    bool done = false;
    HRESULT hr = View().ExecuteScript("1", [&](HRESULT, const std::string&) { done = true; });
    // Two outcomes are accepted: the call is refused at once, or it is taken and its handler still
    // runs. The wait happens only in the second case.
    EXPECT_TRUE(Failed(hr) || Pump([&] { return done; }));
    FController.reset();
    FEnvironment->CloseBrowser(2000);
    FEnvironment.reset();
    // The browser's process id also serves as its group id here, which is why it was read while
    // the browser was alive.
    EXPECT_TRUE(kv::platform::LivingProcessesOfGroup(pid).empty());
}

// A call the browser refuses, and one that can no longer reach it, is answered with its error and an
// empty result: a handler that reads the result first (a window closed between two calls) reads
// nothing instead of throwing out of its posted work and leaving its caller waiting for good.
TEST_F(WebViewPage, EveryRefusedOrUnreachableCallIsAnsweredWithItsErrorAndAnEmptyResult) {
    Start();
    struct TAnswer {
        bool Done = false;
        bool EmptyObject = false;
        std::string Error, ReadBounds;
    };
    // Sends a call and records its answer. The handler writes through a reference, so each TAnswer
    // has to live until its Done is set.
    auto ask = [&](const std::string& method, const json& params, TAnswer& answer) {
        FEnvironment->Cdp().Send(method, params, {}, [&answer](const json& result, const std::string& error) {
            // Tells an empty object from null, which also counts as empty in this JSON library.
            answer.EmptyObject = result.is_object() && result.empty();
            // Reads the result before looking at the error, as a careless handler would. value()
            // throws on anything but an object; on an empty object it gives the fallback, which
            // prints as {}.
            answer.ReadBounds = result.value("bounds", json::object()).dump();
            answer.Error = error;
            answer.Done = true;
        });
    };
    TAnswer refused, gone;
    // Asks about a window id that the browser does not know, so the refusal comes from a running
    // browser.
    ask("Browser.getWindowBounds", {{"windowId", 987654}}, refused);
    ASSERT_TRUE(Pump([&] { return refused.Done; }));
    EXPECT_FALSE(refused.Error.empty());
    EXPECT_TRUE(refused.EmptyObject);
    EXPECT_EQ(refused.ReadBounds, "{}");

    const int pid = FEnvironment->BrowserProcessId();
    ASSERT_GT(pid, 0);
    ::kill(pid, SIGKILL);
    // Waits until the connection is known to be closed, so that the next call is made on a dead
    // connection and not caught halfway.
    ASSERT_TRUE(Pump([&] { return FEnvironment->Cdp().Closed(); }));
    ask("Browser.getVersion", json::object(), gone);
    ASSERT_TRUE(Pump([&] { return gone.Done; }));
    EXPECT_FALSE(gone.Error.empty());
    EXPECT_TRUE(gone.EmptyObject);
    EXPECT_EQ(gone.ReadBounds, "{}");
}

// The cases cover a longer first number, equal versions, 999 against 1020, where text order would
// be wrong, a short version filled up with zeros, and a difference in the last part only.
TEST(WebViewRuntime, VersionsCompareNumberByNumber) {
    struct TCase {
        const char* A;
        const char* B;
        int Expected;
    } cases[] = {{"156.0.8078.149", "96.0.1020.30", 1}, {"96.0.1020.30", "96.0.1020.30", 0},
                 {"96.0.999.99", "96.0.1020.30", -1}, {"96", "96.0.0.0", 0}, {"96.0.1020.31", "96.0.1020.30", 1}};
    for (auto& c : cases) {
        // Starts at a value the comparison never gives: left untouched, it would count as 1 and
        // fail the cases that expect 0 or -1.
        int result = 99;
        ASSERT_EQ(WebViewRuntime::CompareBrowserVersions(c.A, c.B, result), S_OK) << c.A;
        // Reduces the result to its sign, because callers are promised only below, equal to or
        // above zero.
        EXPECT_EQ((result > 0) - (result < 0), c.Expected) << c.A << " vs " << c.B;
    }
    int result = 0;
    EXPECT_EQ(WebViewRuntime::CompareBrowserVersions("96.x", "96", result), E_INVALIDARG);
}

TEST(WebViewRuntime, AMissingBrowserProgramIsReportedNotStarted) {
    // Starts filled, so the check for an empty version proves that the failing call cleared it.
    std::string version = "x";
    EXPECT_EQ(WebViewRuntime::GetAvailableBrowserVersionString("/nonexistent-browser-folder", true, version),
              HRESULT_FILE_NOT_FOUND);
    EXPECT_TRUE(version.empty());
    // The missing program is reported by the return value, so the handler has nothing to do here.
    EXPECT_EQ(WebViewRuntime::CreateEnvironmentWithOptions("/nonexistent-browser-folder", "/tmp/unused", {},
                                                           [](HRESULT, std::shared_ptr<TWebViewEnvironment>) {}),
              HRESULT_FILE_NOT_FOUND);
    // The empty folder means the system's one, so this part needs the off-screen browser installed
    // on the machine that runs the tests.
    ASSERT_EQ(WebViewRuntime::GetAvailableBrowserVersionString("", true, version), S_OK);
    EXPECT_FALSE(version.empty());
}

}  // namespace
}  // namespace kv::platform
