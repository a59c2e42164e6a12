// Tests of the browser wrapper the program's windows use: its creation, options and deferred work.
#include "host/browser/edge_browser_wrapper.h"

#include "host/browser/local_files_virtual_host_mapping.h"
#include "host/browser/ui_origin.h"
#include "host/browser/web_request_server.h"

#include "base/manual_event_loop.h"
#include "webview/process_group.h"
#include "tests/support/browser_processes.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_limit.h"

#include <gtest/gtest.h>

#include <csignal>

namespace kv::host {
namespace {

using namespace std::chrono_literals;

// A window that is never shown: its browser is the windowless one.
class TOffScreenWindow : public IBrowserParentWindow {
public:
    bool Showing() const override { return false; }
    bool OffScreen() const override { return true; }
    // A fixed area, so the page has a size to lay out in although no real window exists.
    kv::platform::TRect ClientRect() const override { return {0, 0, 800, 600}; }
};

// The application data's side of the request road, recording what reaches it.
class TFixturePages : public IPageServices {
public:
    // Holds copies of the strings, so a test can look at a request after the handler has returned.
    struct TCall {
        std::string URL, Method, Body, ContentType;
    };
    std::vector<TCall> Calls;

    // Records the request first and then decides whether to answer it. Leaving Body and
    // ResponseHeaders untouched is how this side declines, and the server then turns to the UI
    // folder.
    void ProcessRequest(std::string& Body, const std::string& URL, const std::string& Method,
                        const kv::base::TStringList* RequestHeaders, kv::base::TStream* BodyStream,
                        kv::base::TStringList& ResponseHeaders, bool) override {
        // A request without a body stream or header list is recorded with empty strings, which is
        // what the GET case of the first test compares with.
        TCall call{URL, Method, BodyStream ? BodyStream->ReadRest() : std::string(),
                   RequestHeaders ? RequestHeaders->Values("Content-Type") : std::string()};
        Calls.push_back(call);
        // The call is already recorded at this point, so a declined request still shows up in
        // Calls.
        if (URL.find("/missing.php") != std::string::npos) return;  // no endpoint: the file is looked up
        ResponseHeaders.Add("Content-Type=text/plain; charset=UTF-8");
        // The size counts bytes, not characters, so the reply also shows that a body with
        // non-ASCII text arrived complete.
        Body = "answer to " + Method + " " + std::to_string(call.Body.size());
    }
    // Gives the page back unchanged, so no template work stands between a test page and the
    // browser.
    std::string ExpandPageTemplate(const std::vector<std::string>&, const kv::base::TStringList*, const std::string& Page,
                                   const std::string&, int) override {
        return Page;
    }
    std::string GetSellerSetting(const std::string&) override { return std::string(); }
};


class EdgeBrowserWrapper : public ::testing::Test {
protected:
    void SetUp() override {
        // The loop is registered before the wrapper is made, and this thread is its main thread.
        // Deferred work then runs when a test pumps the loop.
        kv::base::SetEventLoop(&FLoop);
        FLoop.SetMainThread(std::this_thread::get_id());
        FServer = std::make_unique<TWebRequestServer>(kv::test::SourcePath("host/browser/testdata/ui"), FPages);
        // Making the wrapper starts no browser yet; the first EdgeExists or navigation does. The
        // parent and the handlers are therefore in place before any request or event can come.
        FBrowser = std::make_unique<TEdgeBrowserWrapper>();
        FBrowser->SetParent(&FWindow);
        FBrowser->SetOnWebRequest(FServer->Handler());
        // Adds one entry per finished navigation, failed ones included. The vector's size thus
        // counts the reports and its last entry is the latest result.
        FBrowser->OnNavigationCompleted = [this](TObject*, bool success, std::int32_t, std::uint64_t) {
            FNavigations.push_back(success);
        };
        FBrowser->OnWebMessageReceived = [this](TObject*, TWebMessageReceivedEventArgs& args) {
            std::string text;
            args.ArgsInterface().TryGetWebMessageAsString(text);
            FMessages.push_back(text);
        };
    }
    void TearDown() override {
        // The browser goes first, while the loop is still registered. FNavigations and FMessages
        // are declared after FBrowser, so plain member destruction would remove them before the
        // browser whose handlers write to them.
        FBrowser.reset();
        kv::base::SetEventLoop(nullptr);
    }

    // A cap for a stuck test, not a speed check: a loaded machine may take long to start a browser.
    bool Pump(const std::function<bool()>& done, std::chrono::milliseconds timeout = kv::test::WaitLimit) {
        return FLoop.ProcessUntil(done, timeout);
    }

    // Navigates and waits for the navigation to be reported.
    bool Open(const std::string& path) {
        // The count is taken before navigating, so a report that arrives during the call itself is
        // not missed.
        std::size_t before = FNavigations.size();
        // The result is not looked at here, because Navigate returns false while the browser is
        // still being created even though the target is kept.
        FBrowser->Navigate(std::string(UIOrigin) + path);
        // The order of the operands matters: back() is read after the pump has succeeded, when the
        // vector surely has an entry. A page that cannot be loaded and a report that does not come
        // in time both give false.
        return Pump([&] { return FNavigations.size() > before; }) && FNavigations.back();
    }

    kv::base::TManualEventLoop FLoop;
    TOffScreenWindow FWindow;
    TFixturePages FPages;
    // Members are destroyed in reverse order, so the server stands after the pages it passes
    // requests to and before the browser that uses its handler.
    std::unique_ptr<TWebRequestServer> FServer;
    std::unique_ptr<TEdgeBrowserWrapper> FBrowser;
    std::vector<bool> FNavigations;
    std::vector<std::string> FMessages;
};

TEST_F(EdgeBrowserWrapper, ServesTheUIFolderAndPassesEveryRequestKindToTheHandler) {
    ASSERT_TRUE(FBrowser->EdgeExists());
    ASSERT_TRUE(Open("/index.html"));
    EXPECT_EQ(FBrowser->DocumentTitle(), "Startseite");
    EXPECT_EQ(FBrowser->ExecuteScript("getComputedStyle(document.querySelector('h1')).color", true), "rgb(1, 2, 3)")
        << "the style sheet came from the UI folder despite its query";

    // Each case sends one request through the page's send function and names what must arrive.
    // Bodies are expected byte for byte: the form text stays percent-encoded, and the JSON text
    // keeps its umlaut and euro sign as UTF-8.
    struct TCase {
        const char* Script;
        const char* Method;
        const char* Body;
        const char* ContentType;
    } cases[] = {
        {"send('GET', 'list.php?draw=1&search=J%C3%BCrgen', null)", "GET", "", ""},
        {"send('POST', 'save.php', 'name=J%C3%BCrgen+%26+Co&amount=12.50', 'application/x-www-form-urlencoded')", "POST",
         "name=J%C3%BCrgen+%26+Co&amount=12.50", "application/x-www-form-urlencoded"},
        {"send('POST', 'save.php', JSON.stringify({name: 'Jürgen', sum: '12,50 €'}), 'application/json')", "POST",
         "{\"name\":\"Jürgen\",\"sum\":\"12,50 €\"}", "application/json"},
    };
    for (const auto& c : cases) {
        // Cleared in each round, so a size of one below means that this script caused exactly one
        // request.
        FPages.Calls.clear();
        std::string reply = FBrowser->ExecuteScript(c.Script, true);
        // Must be an ASSERT: front() on an empty vector would be undefined.
        ASSERT_EQ(FPages.Calls.size(), 1u) << c.Script;
        const auto& call = FPages.Calls.front();
        EXPECT_EQ(call.Method, c.Method);
        EXPECT_EQ(call.Body, c.Body);
        EXPECT_EQ(call.ContentType, c.ContentType);
        // Searching backwards from position 0 can match only at the start, so this is a test for a
        // prefix.
        EXPECT_EQ(call.URL.rfind(std::string(UIOrigin) + "/", 0), 0u) << "the whole URI reaches the handler";
        // The reply is the status, a colon and the body. The GET case gives "200:answer to GET 0";
        // the JSON body has 33 characters but 36 bytes, because ü takes two and € three, and gives
        // "200:answer to POST 36".
        EXPECT_EQ(reply, std::string("200:answer to ") + c.Method + " " + std::to_string(std::string(c.Body).size()));
    }
    // Calls still holds the last case's request, since it is cleared at the start of a round and
    // not at the end.
    EXPECT_EQ(FPages.Calls.front().URL, std::string(UIOrigin) + "/save.php");

    // Missing files, also behind a handler that does not answer, are 404.
    EXPECT_EQ(FBrowser->ExecuteScript("send('GET', 'nothing-here.css', null)", true), "404:");
    // The fixture declines this address, the lookup in the UI folder finds nothing either, and so
    // the page sees the same 404 as for a plain missing file.
    EXPECT_EQ(FBrowser->ExecuteScript("send('GET', 'missing.php', null)", true), "404:");
    EXPECT_FALSE(Open("/missing.html"));
}

TEST_F(EdgeBrowserWrapper, MessagesAndScriptResultsTravelBothWays) {
    ASSERT_TRUE(FBrowser->EdgeExists());
    ASSERT_TRUE(Open("/index.html"));
    // This call hands back no result, so the message has to be waited for by pumping the loop.
    FBrowser->ExecuteScriptNoRes("window.chrome.webview.postMessage('CreatePDF: 7;Rechnung')");
    ASSERT_TRUE(Pump([&] { return !FMessages.empty(); }));
    EXPECT_EQ(FMessages.front(), "CreatePDF: 7;Rechnung");

    EXPECT_EQ(FBrowser->ExecuteScript("1 + 1", true), "2");
    EXPECT_EQ(FBrowser->ExecuteScript("'abc'", true), "abc");
    // Script results come as JSON. With true a string loses its quotes, with false it keeps them:
    // the same 'abc' is abc above and "abc" in quotes here. A number such as 2 reads the same as
    // text.
    EXPECT_EQ(FBrowser->ExecuteScript("'abc'", false), "\"abc\"");
    // An object is not a simple value, so with true the result is empty rather than its JSON text.
    EXPECT_EQ(FBrowser->ExecuteScript("({a: 1})", true), "");
    EXPECT_EQ(FBrowser->GetElementByIdValue("headline", "", true), "Übersicht");
    // With an empty attribute name the element's text is read, and the markup characters come back
    // as plain characters, not as entities.
    EXPECT_EQ(FBrowser->GetElementByIdValue("box", "", true), "a <b> & c");
    EXPECT_EQ(FBrowser->GetElementByIdValue("amount", "value", false), "12,50");
    // A missing element gives an empty string and no error, so a caller cannot tell it from an
    // element whose value is empty.
    EXPECT_EQ(FBrowser->GetElementByIdValue("no-such-element", "", true), "");
    // Quotes and line breaks must survive being placed in a script literal. The CR LF pair reads
    // back as a single LF, because a text area normalizes line breaks in its value.
    EXPECT_TRUE(FBrowser->SetElementByIdValue("note", "value", "say \"hi\"\r\nnext"));
    EXPECT_EQ(FBrowser->ExecuteScript("document.getElementById('note').value", true), "say \"hi\"\nnext");
    EXPECT_TRUE(FBrowser->SetElementByIdValue("amount", "title", "x"));
    EXPECT_EQ(FBrowser->GetElementByIdValue("amount", "title", false), "x");
    // The text NIL is a special value: it empties the attribute instead of storing the three
    // letters.
    EXPECT_TRUE(FBrowser->SetElementByIdValue("amount", "title", "NIL"));
    EXPECT_EQ(FBrowser->GetElementByIdValue("amount", "title", false), "");
    // An id that tries to break out of its string literal stays inside it.
    EXPECT_EQ(FBrowser->GetElementByIdValue("x\"); window.chrome.webview.postMessage(\"injected", "", false), "");

    // Without this the message from the start of the test would end the wait below at once.
    FMessages.clear();
    // The page sends each message back with a prefix, so "got " in the answer proves the way into
    // the page as well as the way out.
    FBrowser->ExecuteScriptNoRes("window.chrome.webview.addEventListener('message', e => "
                                 "window.chrome.webview.postMessage('got ' + e.data))");
    ASSERT_TRUE(FBrowser->PostWebMessageAsText("OAuth2ProvidersChange"));
    ASSERT_TRUE(Pump([&] { return !FMessages.empty(); }));
    EXPECT_EQ(FMessages, std::vector<std::string>{"got OAuth2ProvidersChange"});
}

TEST_F(EdgeBrowserWrapper, PagesOfOtherOriginsCannotPostMessages) {
    kv::test::TTempDir folder;
    // The order inside the script matters: the message to the program is sent first, so once the
    // parent has heard from the frame, the other one is already on its way.
    kv::test::WriteWholeFile(folder / "frame.html", "<script>window.chrome.webview.postMessage('from frame');"
                                                    "parent.postMessage('frame ran', '*')</script>");
    ASSERT_TRUE(FBrowser->EdgeExists());
    ASSERT_TRUE(Open("/index.html"));
    // A frame served from a local folder under its own virtual host is another origin.
    std::string frameUrl = FBrowser->LocalFilesVirtualHostNameToFolderMapping().LocalFileNameToVirtualHost(
        (folder.Path() / "frame.html").string());
    // The listener is added before the frame, or the frame's message could be missed. The closing
    // 0 gives the script a plain number as its result.
    FBrowser->ExecuteScript("window.addEventListener('message', e => { window.frameRan = e.data; });"
                            "const f = document.createElement('iframe'); f.src = '" + frameUrl +
                                "'; document.body.appendChild(f); 0",
                            false);
    // The frame's script ran (it told its parent), so its message to the program was sent and dropped.
    ASSERT_TRUE(Pump([&] { return FBrowser->ExecuteScript("window.frameRan", true) == "frame ran"; }));
    // A page shown from an HTML text is not the program's origin either.
    std::size_t before = FNavigations.size();
    // Open takes paths of the UI origin only, so this navigation is waited for by its own count of
    // reports.
    FBrowser->NavigateToString("<script>window.chrome.webview.postMessage('from text')</script>");
    ASSERT_TRUE(Pump([&] { return FNavigations.size() > before; }));
    ASSERT_TRUE(Open("/index.html"));
    // A message from the permitted origin serves as a marker. It shows that the channel works, and
    // messages accepted earlier would stand before it in the list.
    FBrowser->ExecuteScriptNoRes("window.chrome.webview.postMessage('from page')");
    ASSERT_TRUE(Pump([&] { return !FMessages.empty(); }));
    // The condition is never true, so the loop runs for the full 300 ms and gives a late message
    // time to appear.
    FLoop.ProcessUntil([] { return false; }, 300ms);
    EXPECT_EQ(FMessages, std::vector<std::string>{"from page"});
}

TEST_F(EdgeBrowserWrapper, FreeingTheWrapperEndsTheBrowserAndRemovesItsFolder) {
    for (bool crash : {false, true}) {
        SCOPED_TRACE(crash ? "after a crash" : "normal end");
        // Replaces the wrapper from SetUp in the first round and fills the empty pointer in the
        // second. Only the parent and the request handler are set again, as no navigation or
        // message is recorded here.
        FBrowser = std::make_unique<TEdgeBrowserWrapper>();
        FBrowser->SetParent(&FWindow);
        FBrowser->SetOnWebRequest(FServer->Handler());
        std::vector<std::string> failures;
        // The handler refers to a local of this round, and the reset below frees the wrapper
        // before that local goes.
        FBrowser->OnProcessFailed = [&](TObject*, std::int32_t, const std::string& text) { failures.push_back(text); };
        ASSERT_TRUE(FBrowser->EdgeExists());
        // Folder and process number are read now, because they cannot be asked for once the
        // wrapper is gone.
        const std::string folder = FBrowser->GetUserDataFolder();
        const int pid = static_cast<int>(FBrowser->BrowserProcessID());
        // Guards the kill below: with 0 the signal would go to the test's own process group, and
        // with -1 to every process it may signal.
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(std::filesystem::is_directory(folder));
        // The profile folder must be open to its owner alone, that is mode 700.
        EXPECT_EQ(std::filesystem::status(folder).permissions() & std::filesystem::perms::all,
                  std::filesystem::perms::owner_all);
        if (crash) {
            ::kill(pid, SIGKILL);
            // The end of the process is reported through the loop, so the handler needs pumping to
            // run.
            ASSERT_TRUE(Pump([&] { return !failures.empty(); }));
            EXPECT_EQ(failures.front(), "BROWSER_PROCESS_EXITED");
        }
        FBrowser.reset();
        // The browser's process number also names its process group, so helper processes are
        // covered too. Nothing is pumped after the reset: processes and folder must be gone when
        // the destructor returns, after a crash as well.
        EXPECT_TRUE(kv::platform::LivingProcessesOfGroup(pid).empty());
        EXPECT_FALSE(std::filesystem::exists(folder));
    }
}

// A wrapper freed while its browser is still starting ends that browser too: before its creation
// is answered, nothing but the creation holds the browser, which would run on after the program.
TEST_F(EdgeBrowserWrapper, FreeingTheWrapperWhileItsBrowserStartsEndsThatBrowser) {
    // The folder's name is known before any browser runs, and it is what identifies the processes
    // below.
    const std::string folder = FBrowser->GetUserDataFolder();
    // Starts the creation. The test does not pump the loop, so the wrapper is freed before it can
    // take up the finished browser.
    FBrowser->NavigateToString("<title>first</title>");
    ASSERT_FALSE(kv::test::BrowserProcessesOfProfile(folder).empty())
        << "the creation starts the browser at once";
    FBrowser.reset();
    EXPECT_EQ(kv::test::BrowserProcessesOfProfile(folder), std::vector<pid_t>{});
    // What the browser still answered reaches nobody.
    FLoop.ProcessMessages();
}

TEST_F(EdgeBrowserWrapper, ANavigationAskedForBeforeCreationOpensAfterIt) {
    std::vector<std::string> order;
    // Logs each navigation as it starts: "text" for a page given as a string, otherwise the first
    // five characters of the address, which are "https" for the UI origin.
    FBrowser->OnNavigationStarting = [&](TObject*, TNavigationStartingEventArgs& args) {
        order.push_back(IsStringContentURL(args.ArgsInterface().Uri) ? "text" : args.ArgsInterface().Uri.substr(0, 5));
    };
    FBrowser->NavigateToString("<title>first</title>");
    // False means not navigated yet, not refused: the wrapper keeps the target for when the
    // browser exists.
    EXPECT_FALSE(FBrowser->Navigate(std::string(UIOrigin) + "/other.html"));
    EXPECT_FALSE(FBrowser->Navigate(std::string(UIOrigin) + "/index.html")) << "creation is asynchronous";
    // Waits for the title as well as completion, since the text page shown first can complete too.
    ASSERT_TRUE(Pump([&] { return FBrowser->DocumentTitle() == "Startseite" && FBrowser->Completed(); }));
    // A single "https" entry shows that the replaced target was not even started.
    EXPECT_EQ(order, (std::vector<std::string>{"text", "https"}));
    EXPECT_EQ(FBrowser->LocationURL(), std::string(UIOrigin) + "/index.html") << "the second target replaced the first";
}

TEST_F(EdgeBrowserWrapper, HidingLeavesThePageVisibleAndMinimizingSuspendsIt) {
    ASSERT_TRUE(FBrowser->EdgeExists());
    ASSERT_TRUE(Open("/index.html"));
    // Belongs to the browser and is not freed here; the test uses it to look past the wrapper's
    // own visible flag.
    auto* controller = FBrowser->ControllerInterface();
    FBrowser->SetVisible(false);
    EXPECT_FALSE(FBrowser->Visible());
    EXPECT_TRUE(controller->IsVisible()) << "hiding touches only the control";
    FBrowser->BringToFront();
    EXPECT_TRUE(FBrowser->Visible());

    FBrowser->DoApplicationMinimize();
    EXPECT_FALSE(controller->IsVisible());
    // Minimizing hides the page at once, but the suspension follows later through the loop.
    // Restoring, below, takes effect without pumping.
    ASSERT_TRUE(Pump([&] { return FBrowser->WebViewIsSuspended(); }));
    FBrowser->DoApplicationRestore();
    EXPECT_TRUE(controller->IsVisible());
    EXPECT_FALSE(FBrowser->WebViewIsSuspended());
    EXPECT_EQ(FBrowser->ExecuteScript("document.title", true), "Startseite") << "the resumed page runs scripts";
    EXPECT_EQ(FBrowser->GetSource().rfind("<html>", 0), 0u);
    EXPECT_NE(FBrowser->GetBodyText().find("Übersicht"), std::string::npos);

    // Shown again before the suspension had its turn: the shown page is not suspended.
    FBrowser->DoApplicationMinimize();
    // Nothing is pumped between the two calls, so the suspension from minimizing is still pending
    // when the page is shown again.
    FBrowser->DoApplicationRestore();
    EXPECT_EQ(FBrowser->ExecuteScript("document.title", true), "Startseite");
    // A suspended page would not run this timer, so the flag turning true shows a live page.
    // String() turns the boolean into text that can be compared.
    FBrowser->ExecuteScriptNoRes("window.kvTicked = false; setTimeout(function() { window.kvTicked = true; }, 0);");
    EXPECT_TRUE(Pump([&] { return FBrowser->ExecuteScript("String(window.kvTicked)", true) == "true"; }))
        << "the page's timers run";
    // Checked after the loop has run, when a leftover suspension would have had its turn.
    EXPECT_FALSE(FBrowser->WebViewIsSuspended());
}

// Width and height a PNG image states in its header; zero for anything else.
std::pair<int, int> PngSize(const std::string& bytes) {
    // 24 bytes are the least that hold both numbers: 8 of signature, 4 of chunk length, 4 of chunk
    // type, then 4 each for width and height.
    if (bytes.size() < 24 || bytes.rfind("\x89PNG\r\n\x1a\n", 0) != 0) return {0, 0};
    // Reads four bytes with the highest first: 00 00 03 20 is 3 * 256 + 32 = 800. The casts keep
    // bytes from 80 hex upwards from being widened as negative numbers.
    auto number = [&](std::size_t at) {
        return (static_cast<unsigned char>(bytes[at]) << 24) | (static_cast<unsigned char>(bytes[at + 1]) << 16) |
               (static_cast<unsigned char>(bytes[at + 2]) << 8) | static_cast<unsigned char>(bytes[at + 3]);
    };
    return {number(16), number(20)};
}

// Checks the start marker and that the end marker forms the very last two bytes, so leftover data
// behind the image makes it fail.
bool IsJpeg(const std::string& bytes) {
    return bytes.rfind("\xff\xd8\xff", 0) == 0 && bytes.size() > 4 && bytes.substr(bytes.size() - 2) == "\xff\xd9";
}

TEST_F(EdgeBrowserWrapper, CapturesThePageAsImageIntoStreamsAndFilesAndAsPdfOnlyIntoFiles) {
    kv::test::TTempDir folder;
    // Nothing to capture before the browser exists.
    kv::base::TMemoryStream early;
    // Both forms, stream and file, report false without a browser, and the file form leaves no
    // empty file behind.
    EXPECT_FALSE(FBrowser->CapturePreviewASync(early, TEdgePreviewFormat::PNG));
    EXPECT_FALSE(FBrowser->CapturePreviewASync((folder / "early.png").string(), TEdgePreviewFormat::PNG));
    EXPECT_FALSE(std::filesystem::exists(folder / "early.png"));

    ASSERT_TRUE(FBrowser->EdgeExists());
    ASSERT_TRUE(Open("/icon.html"));
    // The image is measured in device pixels, so the page's width in CSS pixels is multiplied by
    // the ratio. Asking the page avoids relying on the window's 800.
    const int width = std::stoi(FBrowser->ExecuteScript("String(window.innerWidth * window.devicePixelRatio)", true));

    // A stream that already holds data gets the image from its start.
    kv::base::TMemoryStream stream(std::string(100, 'x'));
    ASSERT_TRUE(FBrowser->CapturePreviewASync(stream, TEdgePreviewFormat::PNG));
    EXPECT_EQ(PngSize(stream.Bytes()).first, width) << "the whole visible page";
    ASSERT_TRUE(FBrowser->CapturePreviewASync(stream, TEdgePreviewFormat::JPEG));
    // The stream may still hold the tail of the longer PNG. Its position marks the end of the new
    // image, so only the part before it is checked.
    EXPECT_TRUE(IsJpeg(stream.Bytes().substr(0, stream.Position())));

    // PDF goes only into files; asked for a stream it is refused and the stream stays as it was.
    const std::string before = stream.Bytes();
    // Caught by hand because the text of the exception is checked as well as its type.
    try {
        FBrowser->CapturePreviewASync(stream, TEdgePreviewFormat::PDF);
        ADD_FAILURE() << "PDF into a stream was not refused";
    } catch (const kv::base::Exception& refusal) {
        EXPECT_EQ(refusal.Message(), "PDF not supported here.");
    }
    EXPECT_EQ(stream.Bytes(), before);

    // Files are made anew in each format; a PDF is the page printed.
    struct TFileCase {
        TEdgePreviewFormat Format;
        const char* Name;
        // A std::function, because one check captures the measured width while another is a plain
        // function.
        std::function<bool(const std::string&)> Holds;
    } files[] = {
        {TEdgePreviewFormat::PNG, "page.png", [&](const std::string& b) { return PngSize(b).first == width; }},
        {TEdgePreviewFormat::JPEG, "page.jpg", IsJpeg},
        {TEdgePreviewFormat::PDF, "page.pdf",
         [](const std::string& b) { return b.rfind("%PDF-", 0) == 0 && b.find("%%EOF") != std::string::npos; }},
    };
    for (const auto& c : files) {
        SCOPED_TRACE(c.Name);
        // Puts 2 MiB of filler in place first. If a capture only wrote over the start, the rest
        // would remain and the JPEG's end marker would not be last.
        kv::test::WriteWholeFile(folder / c.Name, std::string(2 << 20, 'x'));
        ASSERT_TRUE(FBrowser->CapturePreviewASync((folder / c.Name).string(), c.Format));
        EXPECT_TRUE(c.Holds(kv::test::ReadWholeFile(folder / c.Name)));
    }
    // A file that cannot be made is a failure, not an exception.
    EXPECT_FALSE(FBrowser->CapturePreviewASync((folder / "no-folder" / "page.png").string(), TEdgePreviewFormat::PNG));
}

TEST_F(EdgeBrowserWrapper, ReadsTheIconThePageDeclaresInTheFormatAskedFor) {
    EXPECT_EQ(FBrowser->GetFavIcon(TEdgeFavIconFormat::faviconPNG), nullptr) << "no browser yet";
    EXPECT_EQ(FBrowser->FavIconURI(), "");
    ASSERT_TRUE(FBrowser->EdgeExists());

    ASSERT_TRUE(Open("/icon.html"));
    EXPECT_EQ(FBrowser->FavIconURI(), std::string(UIOrigin) + "/images/icon.png");
    auto png = FBrowser->GetFavIcon(TEdgeFavIconFormat::faviconPNG);
    ASSERT_NE(png, nullptr);
    // The icon is 16 by 16, so a capture of the page by mistake would show in the size.
    EXPECT_EQ(PngSize(png->Bytes()), (std::pair<int, int>{16, 16})) << "the icon, not the page";
    auto jpeg = FBrowser->GetFavIcon(TEdgeFavIconFormat::faviconJPEG);
    ASSERT_NE(jpeg, nullptr);
    EXPECT_TRUE(IsJpeg(jpeg->Bytes()));

    // A page without an icon, and one whose icon is not there, have none to give.
    struct TCase {
        const char* Page;
        std::string URI;
    } cases[] = {{"/index.html", ""}, {"/broken-icon.html", std::string(UIOrigin) + "/images/missing.png"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Page);
        ASSERT_TRUE(Open(c.Page));
        EXPECT_EQ(FBrowser->FavIconURI(), c.URI);
        EXPECT_EQ(FBrowser->GetFavIcon(TEdgeFavIconFormat::faviconPNG), nullptr);
    }
}

}  // namespace
}  // namespace kv::host
