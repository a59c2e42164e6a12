// Tests of the browser started ahead of its window: taken over by the window that asks for exactly
// that browser, ended when the window asks for another.
#include "webview/browser_prestart.h"
#include "webview/user_data_folder.h"
#include "webview/webview.h"
#include "webview/webview_controller.h"
#include "webview/webview_runtime.h"

#include "base/manual_event_loop.h"
#include "tests/support/browser_processes.h"
#include "tests/support/environment.h"
#include "tests/support/wait_limit.h"
#include "tests/support/x_session.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <signal.h>
#include <thread>
#include <unistd.h>

namespace kv::platform {
namespace {

// The browser's main process working in folder; 0 when none.
pid_t RunningBrowserOfProfile(const std::filesystem::path& folder) {
    const std::vector<pid_t> browsers = kv::test::BrowserProcessesOfProfile(folder, true);
    return browsers.empty() ? 0 : browsers.front();
}

// The same, waited for: a browser just started may not have replaced the starting process yet.
pid_t BrowserOfProfile(const std::filesystem::path& folder) {
    // A wait that runs into the limit leaves pid at 0, so callers assert on a nonzero result
    // before they use it.
    pid_t pid = 0;
    // The wait runs on a loop of its own, separate from the fixture's FLoop.
    kv::base::TManualEventLoop wait;
    wait.ProcessUntil([&] { return (pid = RunningBrowserOfProfile(folder)) != 0; }, kv::test::WaitLimit);
    return pid;
}

// Gives each test a virtual screen, an event loop and a profile folder of its own. The tests
// compare process ids found by that folder, so nothing else may run a browser in it.
class BrowserPrestartTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here skips the test body, but TearDown still runs and must cope with
        // members that were never set.
        ASSERT_FALSE(FX.Display().empty()) << "no virtual screen (its error output says why)";
        // Set before any browser starts, because a started browser inherits this process's
        // environment.
        FDisplay.emplace(std::map<std::string, std::optional<std::string>>{{"DISPLAY", FX.Display()}});
        kv::base::SetEventLoop(&FLoop);
        FLoop.SetMainThread(std::this_thread::get_id());
        // The process id keeps the folders of test programs running side by side apart: process
        // 4711 asks for "prestart4711".
        FFolder = UserDataFolders::Create("prestart" + std::to_string(::getpid()));
        ASSERT_FALSE(FFolder.empty());
    }
    void TearDown() override {
        // Comes before the folder is removed: ending a kept browser waits until its process group
        // is gone, so no helper still writes there.
        BrowserPrestart::End();
        // Empty in a test that created no window.
        if (FEnvironment) FEnvironment->CloseBrowser(2000);
        FEnvironment.reset();
        UserDataFolders::Remove(FFolder);
        // The loop was installed as a pointer to a member, so it is taken out before the fixture
        // is destroyed.
        kv::base::SetEventLoop(nullptr);
        FDisplay.reset();
    }

    // Only the title varies between calls. Equal titles therefore describe the same browser, and a
    // different title asks for another one.
    static TEnvironmentOptions Window(const std::string& title) {
        TEnvironmentOptions options;
        options.OffScreen = false;
        options.AppOrigin = "https://app.kvtest.invalid";
        options.WindowTitle = title;
        return options;
    }

    // Creates the window's environment and its page; what a script on the page answers.
    std::string CreateWindow(const TEnvironmentOptions& options) {
        // E_UNEXPECTED stands for "not answered yet" here and for the controller below; the wait
        // ends once the callback has put another result in its place.
        HRESULT created = E_UNEXPECTED;
        EXPECT_EQ(WebViewRuntime::CreateEnvironmentWithOptions("", FFolder, options,
                                                               [&](HRESULT hr, std::shared_ptr<TWebViewEnvironment> e) {
                                                                   created = hr;
                                                                   FEnvironment = e;
                                                               }),
                  S_OK);
        EXPECT_TRUE(FLoop.ProcessUntil([&] { return created != E_UNEXPECTED; }, kv::test::WaitLimit));
        // A failed or timed-out step returns a text that can't equal the expected "42", so the
        // caller's comparison shows which step failed.
        if (created != S_OK) return "(no environment)";
        HRESULT controlled = E_UNEXPECTED;
        FEnvironment->CreateController([&](HRESULT hr, std::shared_ptr<TWebViewController> c) {
            controlled = hr;
            FController = c;
        });
        EXPECT_TRUE(FLoop.ProcessUntil([&] { return controlled != E_UNEXPECTED; }, kv::test::WaitLimit));
        if (controlled != S_OK) return "(no page)";
        std::string answer;
        // A separate flag, since an empty answer could not be told from none.
        bool answered = false;
        FController->CoreWebView2()->ExecuteScript("6 * 7", [&](HRESULT, const std::string& result) {
            answer = result;
            answered = true;
        });
        EXPECT_TRUE(FLoop.ProcessUntil([&] { return answered; }, kv::test::WaitLimit));
        return answer;
    }

    // Declared first and so destroyed last, after the members that depend on the screen.
    kv::test::TXSession FX;
    std::optional<kv::test::TScopedEnvironment> FDisplay;
    kv::base::TManualEventLoop FLoop;
    std::filesystem::path FFolder;
    std::shared_ptr<TWebViewEnvironment> FEnvironment;
    std::shared_ptr<TWebViewController> FController;
};

TEST_F(BrowserPrestartTest, TheWindowThatAsksForExactlyThatBrowserTakesItOver) {
    ASSERT_TRUE(WebViewRuntime::PrestartEnvironment("", FFolder, Window("Vorab")));
    ASSERT_TRUE(BrowserPrestart::Kept());
    // Noted before the window exists, so it can only be the browser started ahead.
    const pid_t prestarted = BrowserOfProfile(FFolder);
    ASSERT_NE(prestarted, 0);

    EXPECT_EQ(CreateWindow(Window("Vorab")), "42");
    EXPECT_FALSE(BrowserPrestart::Kept());
    // The same process id shows that the window uses the running process and did not start its
    // own.
    EXPECT_EQ(FEnvironment->BrowserProcessId(), prestarted);
    EXPECT_EQ(BrowserOfProfile(FFolder), prestarted) << "a second browser runs in the profile";
}

TEST_F(BrowserPrestartTest, AWindowThatAsksForAnotherBrowserGetsItAndTheOneStartedAheadEnds) {
    ASSERT_TRUE(WebViewRuntime::PrestartEnvironment("", FFolder, Window("Vorab")));
    const pid_t prestarted = BrowserOfProfile(FFolder);
    ASSERT_NE(prestarted, 0);

    // "Anders" differs from the "Vorab" of the prestart, so the launches are unequal: Take ends
    // the kept browser and reports false, and the window needs a fresh one.
    EXPECT_EQ(CreateWindow(Window("Anders")), "42");
    EXPECT_FALSE(BrowserPrestart::Kept());
    EXPECT_NE(FEnvironment->BrowserProcessId(), prestarted);
    // Signal 0 only asks whether the process exists. No wait is needed, because ending the browser
    // blocks until it is dead and reaped; an unreaped one would still be found.
    EXPECT_NE(::kill(prestarted, 0), 0) << "the browser started ahead still runs";
}

TEST_F(BrowserPrestartTest, ABrowserNobodyTookEndsWithTheProgramsEnd) {
    ASSERT_TRUE(WebViewRuntime::PrestartEnvironment("", FFolder, Window("Vorab")));
    const pid_t prestarted = BrowserOfProfile(FFolder);
    ASSERT_NE(prestarted, 0);
    // Called directly, as the slot's own destruction at program exit can't be observed from inside
    // the test.
    BrowserPrestart::End();
    EXPECT_FALSE(BrowserPrestart::Kept());
    EXPECT_NE(::kill(prestarted, 0), 0);
}

}  // namespace
}  // namespace kv::platform
