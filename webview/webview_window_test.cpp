// A visible browser window under a real X server with a window manager that puts a frame around
// its windows (openbox): where the window ends up on the screen.
#include "webview/user_data_folder.h"
#include "webview/webview.h"
#include "webview/webview_controller.h"
#include "webview/webview_runtime.h"

#include "base/manual_event_loop.h"
#include "tests/support/environment.h"
#include "tests/support/wait_limit.h"
#include "tests/support/x_session.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <regex>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace kv::platform {
namespace {

using namespace std::chrono_literals;

// Output of a command run without a shell; empty when it failed.
std::string Output(std::vector<std::string> argv, const std::string& display) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> environment = {"DISPLAY=" + display};
    for (char** entry = environ; *entry; ++entry)
        if (std::string(*entry).rfind("DISPLAY=", 0) != 0) environment.push_back(*entry);
    std::vector<char*> envp, args;
    for (auto& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    pid_t pid = -1;
    int rc = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; rc == 0 && (n = ::read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    ::close(out[0]);
    if (rc == 0) ::waitpid(pid, nullptr, 0);
    return text;
}

// The on-screen geometry of a window as xwininfo reports it.
TRect WindowOnScreen(const std::string& display, const std::string& windowId) {
    std::string info = Output({"xwininfo", "-id", windowId}, display);
    auto field = [&](const char* name) {
        std::smatch match;
        std::regex pattern(std::string(name) + ":\\s+(-?\\d+)");
        return std::regex_search(info, match, pattern) ? std::stoi(match[1]) : -99999;
    };
    int left = field("Absolute upper-left X"), top = field("Absolute upper-left Y");
    return {left, top, left + field("Width"), top + field("Height")};
}

// A virtual screen with a window manager, the display the browsers of a test start on, the main
// thread's event loop and a profile folder; all undone when the test ends.
class VisibleWebView : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(x.Display().empty()) << "no virtual screen (its error output says why)";
        display.emplace(std::map<std::string, std::optional<std::string>>{{"DISPLAY", x.Display()}});
        kv::base::SetEventLoop(&loop);
        loop.SetMainThread(std::this_thread::get_id());
        folder = UserDataFolders::Create("w" + std::to_string(::getpid()));
    }
    void TearDown() override {
        if (environment) environment->CloseBrowser(2000);
        environment.reset();
        UserDataFolders::Remove(folder);
        kv::base::SetEventLoop(nullptr);
        display.reset();
    }
    // Starts a visible browser into environment; S_OK or why it could not start.
    HRESULT StartBrowser(TEnvironmentOptions options) {
        options.OffScreen = false;
        options.AppOrigin = "https://app.kvtest.invalid";
        HRESULT created = E_UNEXPECTED;
        HRESULT started = WebViewRuntime::CreateEnvironmentWithOptions(
            "", folder, options, [&](HRESULT hr, std::shared_ptr<TWebViewEnvironment> e) {
                created = hr;
                environment = e;
            });
        if (Failed(started)) return started;
        // Caps for a stuck browser, not speed checks.
        loop.ProcessUntil([&] { return created != E_UNEXPECTED; }, kv::test::WaitLimit);
        return created;
    }
    // The page the browser gives the next controller; empty when it gave none.
    std::shared_ptr<TWebViewController> Controller() {
        std::shared_ptr<TWebViewController> controller;
        HRESULT controlled = E_UNEXPECTED;
        environment->CreateController([&](HRESULT hr, std::shared_ptr<TWebViewController> c) {
            controlled = hr;
            controller = c;
        });
        loop.ProcessUntil([&] { return controlled != E_UNEXPECTED; }, kv::test::WaitLimit);
        return Succeeded(controlled) ? controller : nullptr;
    }

    // A browser started for windows on request, asked for one, whose page is being taken over: its
    // start page has loaded, but the load event is held back from the environment, so the take-over
    // still waits for it. Replies and events of one session arrive in order: all that the take-over
    // asked of the page was answered before. Returns the page's session, empty when it did not get
    // that far; answer gets the take-over's answer once there is one.
    std::string TakeOverWithTheLoadHeldBack(std::optional<HRESULT>& answer) {
        TEnvironmentOptions options;
        options.WindowOnRequest = true;
        if (StartBrowser(options) != S_OK) return {};
        auto& cdp = environment->Cdp();
        cdp.OnEvent = [this, deliver = cdp.OnEvent](const json& event) {
            if (event.value("method", std::string()) == "Page.loadEventFired")
                loadHeldBack = event.value("sessionId", std::string());
            else
                deliver(event);
        };
        if (!environment->RequestAppWindow("--window-position=40,30 --window-size=600,400", "Neuer Kunde") ||
            Failed(environment->CreateController(
                [&answer](HRESULT hr, std::shared_ptr<TWebViewController>) { answer = hr; })))
            return {};
        loop.ProcessUntil([&] { return !loadHeldBack.empty(); }, kv::test::WaitLimit);
        return loadHeldBack;
    }

    kv::test::TXSession x{1280, 1024};
    std::optional<kv::test::TScopedEnvironment> display;
    kv::base::TManualEventLoop loop;
    std::filesystem::path folder;
    std::shared_ptr<TWebViewEnvironment> environment;
    std::string loadHeldBack;  // the session of the page whose load event the environment did not get
};

TEST_F(VisibleWebView, TheWindowCoversTheParentsClientAreaOnTheScreen) {
    ASSERT_EQ(StartBrowser({}), S_OK) << Output({"grep", "-v", "dbus", (folder / "browser.log").string()}, x.Display());
    std::shared_ptr<TWebViewController> controller = Controller();
    ASSERT_TRUE(controller);

    // The parent's client area starts at (100, 80) on the screen; the browser covers 640 x 480 of it.
    controller->SetParentWindowOrigin({100, 80});
    ASSERT_EQ(controller->SetBounds({0, 0, 640, 480}), S_OK);
    const TRect wanted{100, 80, 740, 560};
    TRect reported{};
    bool settled = loop.ProcessUntil(
        [&] {
            bool answered = false;
            controller->ReadWindowBounds([&](HRESULT hr, const TRect& bounds) {
                answered = true;
                if (Succeeded(hr)) reported = bounds;
            });
            loop.ProcessUntil([&] { return answered; }, kv::test::WaitLimit);
            return reported.Left == wanted.Left && reported.Top == wanted.Top;
        },
        kv::test::WaitLimit);
    EXPECT_TRUE(settled);
    EXPECT_EQ(reported.Left, wanted.Left);
    EXPECT_EQ(reported.Top, wanted.Top);
    EXPECT_EQ(reported.Right - reported.Left, 640);
    EXPECT_EQ(reported.Bottom - reported.Top, 480);

    // The X server's view: the browser's own window (inside the manager's frame) sits there. The
    // browser answers with its bounds before the window manager has mapped the window, so the window
    // is looked for until it shows.
    std::string windows;
    TRect onScreen{};
    bool found = false;
    loop.ProcessUntil(
        [&] {
            windows = Output({"xdotool", "search", "--onlyvisible", "--class", "chromium"}, x.Display());
            for (std::size_t start = 0, end; !found && (end = windows.find('\n', start)) != std::string::npos; start = end + 1) {
                TRect r = WindowOnScreen(x.Display(), windows.substr(start, end - start));
                if (r.Right - r.Left >= 100 && r.Left == wanted.Left && r.Top == wanted.Top) onScreen = r, found = true;
            }
            return found;
        },
        kv::test::WaitLimit);
    if (!found) {
        for (std::size_t start = 0, end; (end = windows.find('\n', start)) != std::string::npos; start = end + 1) {
            TRect r = WindowOnScreen(x.Display(), windows.substr(start, end - start));
            if (r.Right - r.Left >= 100) onScreen = r, found = true;
        }
    }
    ASSERT_TRUE(found) << windows;
    std::printf("browser window on the screen: %d,%d - %d,%d\n", onScreen.Left, onScreen.Top, onScreen.Right, onScreen.Bottom);
    EXPECT_EQ(onScreen.Left, wanted.Left);
    EXPECT_EQ(onScreen.Top, wanted.Top);
    // And the page fills it once the resize has reached it: no frame of the browser's own takes a part.
    std::string page;
    loop.ProcessUntil(
        [&] {
            bool answered = false;
            controller->CoreWebView2()->ExecuteScript("[screenX, screenY, innerWidth, innerHeight].join()",
                                                      [&](HRESULT, const std::string& result) {
                                                          page = result;
                                                          answered = true;
                                                      });
            loop.ProcessUntil([&] { return answered; }, kv::test::WaitLimit);
            return page == "\"100,80,640,480\"";
        },
        kv::test::WaitLimit);
    EXPECT_EQ(page, "\"100,80,640,480\"");

}

// The pages of the browser (targets of type "page"), as the browser itself lists them.
int PageCount(TWebViewEnvironment& environment, kv::base::TManualEventLoop& loop) {
    int pages = -1;
    environment.Cdp().Send("Target.getTargets", json::object(), {}, [&](const json& result, const std::string& error) {
        pages = 0;
        if (error.empty())
            for (const auto& info : result.value("targetInfos", json::array()))
                if (info.value("type", std::string()) == "page") ++pages;
    });
    loop.ProcessUntil([&] { return pages >= 0; }, kv::test::WaitLimit);
    return pages;
}

// The visible windows of the browser whose caption is exactly that text.
std::string VisibleWindowsNamed(const std::string& display, const std::string& caption) {
    return Output({"xdotool", "search", "--onlyvisible", "--name", "^" + caption + "$"}, display);
}

TEST_F(VisibleWebView, ABrowserStartedForWindowsOnRequestShowsNoneUntilAskedAndOutlivesEachWindow) {
    TEnvironmentOptions options;
    options.WindowOnRequest = true;
    ASSERT_EQ(StartBrowser(options), S_OK);
    // Started and answering, the browser has no page and so no window: nothing to see, nothing in
    // the task bar.
    EXPECT_EQ(PageCount(*environment, loop), 0);
    EXPECT_TRUE(environment->BrowserRunning());

    // Asked twice, one after the other, as a pop-up shown, closed and shown again asks it.
    for (const std::string caption : {"Neuer Kunde", "Neues Produkt"}) {
        SCOPED_TRACE(caption);
        ASSERT_TRUE(environment->RequestAppWindow("--window-position=40,30 --window-size=600,400", caption));
        std::shared_ptr<TWebViewController> controller = Controller();
        ASSERT_TRUE(controller);
        // The controller drives the page of the window asked for, which shows with its caption.
        std::string title;
        controller->CoreWebView2()->ExecuteScript("document.title", [&](HRESULT, const std::string& result) { title = result; });
        ASSERT_TRUE(loop.ProcessUntil([&] { return !title.empty(); }, kv::test::WaitLimit));
        EXPECT_EQ(title, "\"" + caption + "\"");
        EXPECT_TRUE(loop.ProcessUntil([&] { return !VisibleWindowsNamed(x.Display(), caption).empty(); },
                                      kv::test::WaitLimit));
        // Its window closed, the browser stays for the next one and shows nothing.
        controller->Close();
        EXPECT_TRUE(loop.ProcessUntil([&] { return PageCount(*environment, loop) == 0; }, kv::test::WaitLimit));
        EXPECT_TRUE(environment->BrowserRunning());
    }
}

// Closed by its owner while the page of a window it was asked for is taken over but its start page
// has not loaded, the browser lets go of all of it: nothing of the creation keeps the environment,
// its connection or its process records alive, and the creation is not answered, as its owner gave
// it up.
TEST_F(VisibleWebView, ABrowserClosedBeforeItsWindowsStartPageLoadedLeavesNothingHeld) {
    std::optional<HRESULT> answer;
    ASSERT_FALSE(TakeOverWithTheLoadHeldBack(answer).empty());
    environment->CloseBrowser(2000);
    std::weak_ptr<TWebViewEnvironment> held = environment;
    environment.reset();
    EXPECT_TRUE(held.expired());
    EXPECT_FALSE(answer.has_value());
}

// A page whose renderer ends before its start page has loaded never loads it: the take-over fails,
// so that its owner can say so, and does not wait for good.
TEST_F(VisibleWebView, ARendererEndedBeforeTheStartPageLoadedFailsTheTakeOver) {
    std::optional<HRESULT> answer;
    const std::string page = TakeOverWithTheLoadHeldBack(answer);
    ASSERT_FALSE(page.empty());
    environment->Cdp().Send("Page.crash", json::object(), page);
    ASSERT_TRUE(loop.ProcessUntil([&] { return answer.has_value(); }, kv::test::WaitLimit));
    EXPECT_EQ(*answer, E_FAIL);
    // The browser runs on for the next window.
    EXPECT_TRUE(environment->BrowserRunning());
}

}  // namespace
}  // namespace kv::platform
