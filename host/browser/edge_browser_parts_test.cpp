// Tests of the browser wrapper's parts that need no browser: switches, script results, failures.
#include "host/browser/edge_browser_wrapper.h"
#include "host/browser/webview2_profile.h"

#include "base/manual_event_loop.h"
#include "tests/support/main_thread_loop.h"

#include <gtest/gtest.h>

#include <thread>

namespace kv::host {
namespace {

using namespace std::chrono_literals;

// Matching is case-sensitive and keeps the order of the command line. In the first case "x" is
// dropped and the two remaining switches are joined by one blank; an empty list gives an empty
// string rather than a stray separator.
TEST(EdgeBrowserParts, OnlyDisableSwitchesOfTheCommandLineReachTheBrowser) {
    EXPECT_EQ(DisableArgumentsOf({"--disable-gpu", "x", "--disable-features=A"}), "--disable-gpu --disable-features=A");
    EXPECT_EQ(DisableArgumentsOf({"a.kv", "--DISABLE-GPU", "/MULTIPLE"}), "");
    EXPECT_EQ(DisableArgumentsOf({"--disable-x"}), "--disable-x");
    EXPECT_EQ(DisableArgumentsOf({}), "");
}

// The table covers each way a result is read: strings lose their quotes and escapes, numbers,
// booleans and null keep their JSON spelling, objects and arrays read as empty, and text that is
// no JSON comes back unchanged.
TEST(EdgeBrowserParts, ScriptResultsReadAsText) {
    struct TCase {
        const char* Json;
        const char* Text;
    } cases[] = {{"2", "2"},          {"\"abc\"", "abc"}, {"\"a\\\"b\\nc\"", "a\"b\nc"}, {"true", "true"},
                 {"null", "null"},    {"{\"a\":1}", ""},  {"[1,2]", ""},                  {"1.5", "1.5"},
                 {"not json", "not json"}};
    for (const auto& c : cases) EXPECT_EQ(ScriptResultAsText(c.Json), c.Text) << c.Json;
}

// Kinds without a name, here 12 and -1, keep their number in the text, so a log still tells them
// apart from the named unknown process of kind 9.
TEST(EdgeBrowserParts, ProcessFailuresAreNamed) {
    EXPECT_EQ(ProcessFailedKindText(0), "BROWSER_PROCESS_EXITED");
    EXPECT_EQ(ProcessFailedKindText(1), "RENDER_PROCESS_EXITED");
    EXPECT_EQ(ProcessFailedKindText(9), "UNKNOWN_PROCESS_EXITED");
    EXPECT_EQ(ProcessFailedKindText(12), "UNKNOWN 12");
    EXPECT_EQ(ProcessFailedKindText(-1), "UNKNOWN -1");
}

// A profile built on a null page answers with empty or false values and does not raise, unlike the
// page settings of the wrapper.
TEST(EdgeBrowserParts, ProfileWithoutPageReadsEmpty) {
    TWebView2Profile profile(nullptr);
    EXPECT_EQ(profile.ProfileName(), "");
    EXPECT_EQ(profile.PreferredColorScheme(), "");
    EXPECT_FALSE(profile.IsInPrivateModeEnabled());
    profile.SetPreferredColorScheme("dark");  // nothing happens, nothing breaks
    EXPECT_EQ(TWebView2Profile::ColorSchemeText(2), "dark");
    EXPECT_EQ(TWebView2Profile::ColorSchemeText(3), "");
}

// Reports itself as off-screen, which makes EdgeExists look for the headless browser; the notice
// test below relies on this when it expects that package's name.
class TOffScreenWindow : public IBrowserParentWindow {
public:
    bool Showing() const override { return false; }
    bool OffScreen() const override { return true; }
    kv::platform::TRect ClientRect() const override { return {0, 0, 800, 600}; }
};

// The loop and the window are fixture members, so they outlive the wrappers that the tests create
// as locals.
class EdgeBrowserWithoutBrowser : public ::testing::Test {
protected:
    kv::test::TMainThreadLoop FLoop;
    TOffScreenWindow FWindow;
};

TEST_F(EdgeBrowserWithoutBrowser, EachWrapperHasItsOwnPrivateNumberedFolder) {
    auto first = std::make_unique<TEdgeBrowserWrapper>();
    auto second = std::make_unique<TEdgeBrowserWrapper>();
    std::filesystem::path a = first->GetUserDataFolder(), b = second->GetUserDataFolder();
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(a.parent_path(), b.parent_path());
    std::string nameA = a.filename(), nameB = b.filename();
    // Reads the digits at the end of a name. For "ab-12" the last non-digit is at 2, so the
    // substring starts at 3 and gives 12. For a name of digits only, npos + 1 wraps to 0 and the
    // whole name is read.
    auto numberOf = [](const std::string& name) { return std::stoi(name.substr(name.find_last_not_of("0123456789") + 1)); };
    EXPECT_EQ(numberOf(nameB), numberOf(nameA) + 1);
    // The mask leaves only the read, write and execute bits, so a set-group-id or sticky bit on
    // the folder does not disturb the comparison.
    EXPECT_EQ(std::filesystem::status(a.parent_path()).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all) << "no other user may look into the browsers' folders";
    // Destroying a wrapper removes its folder, yet its number is not given out again: the third
    // wrapper follows the second one, although the first one's number has become free.
    first.reset();
    EXPECT_FALSE(std::filesystem::exists(a));
    auto third = std::make_unique<TEdgeBrowserWrapper>();
    EXPECT_EQ(numberOf(std::filesystem::path(third->GetUserDataFolder()).filename()), numberOf(nameB) + 1);
}

// Two behaviours are kept apart here: settings raise EEdgeError without a page, while zoom,
// location, scripts and messages fall back to neutral values.
TEST_F(EdgeBrowserWithoutBrowser, SettingsNeedThePage) {
    TEdgeBrowserWrapper browser;
    try {
        (void)browser.ScriptEnabled();
        FAIL() << "reading a setting without page must raise";
    } catch (const EEdgeError& e) {
        EXPECT_STREQ(e.what(), "The underlying WebView2 control is not initialized");
        EXPECT_EQ(e.ErrorCode(), kv::platform::E_FAIL);
    }
    EXPECT_THROW(browser.SetDevToolsEnabled(false), EEdgeError);
    EXPECT_EQ(browser.ZoomFactor(), 0.0);
    // Without a page the new factor is neither applied nor remembered, so the next read still
    // gives 0.0.
    browser.SetZoomFactor(2.0);
    EXPECT_EQ(browser.ZoomFactor(), 0.0);
    EXPECT_EQ(browser.LocationURL(), "");
    EXPECT_EQ(browser.ExecuteScript("1 + 1", true), "") << "no page, no result";
    EXPECT_FALSE(browser.PostWebMessageAsText("x"));
}

// The notice is limited to one per process, so this test needs that no earlier test in the same
// process has used it up.
TEST_F(EdgeBrowserWithoutBrowser, AMissingBrowserFailsCreationAndIsNamedOnce) {
    TEdgeBrowserWrapper browser;
    browser.SetParent(&FWindow);
    browser.Set_BrowserExecutableFolder("/nonexistent-browser-folder");
    bool completedRaised = false;
    browser.OnCreateWebViewCompleted = [&](TObject*, HRESULT) { completedRaised = true; };
    std::vector<std::string> notices;
    // The false returned here means that the notice may be shown again, so nothing is written to
    // the registry for later runs.
    browser.OnShowRuntimeMissingNotice = [&](const std::string&, const std::string& text) {
        notices.push_back(text);
        return false;
    };
    EXPECT_FALSE(browser.EdgeExists());
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices.front().find("\"chromium-headless-shell\""), std::string::npos) << notices.front();

    browser.CreateWebView();
    // The condition never holds, so the loop runs for the full 50 ms and anything the creation has
    // posted is handled before the state is checked.
    FLoop.ProcessUntil([] { return false; }, 50ms);
    EXPECT_EQ(browser.BrowserControlState(), TCustomEdgeBrowser_::TBrowserControlState::Failed);
    EXPECT_TRUE(browser.WebViewCreateFailed());
    EXPECT_TRUE(browser.WebViewCreateWebViewCompleted());
    EXPECT_EQ(browser.WebViewCreateErrorCode(), kv::platform::E_FAIL);
    EXPECT_FALSE(completedRaised) << "a failed creation raises no completion";
    EXPECT_TRUE(browser.EdgeExists()) << "a completed creation, even a failed one, answers at once";

    TEdgeBrowserWrapper another;
    another.SetParent(&FWindow);
    another.Set_BrowserExecutableFolder("/nonexistent-browser-folder");
    // Both wrappers share one handler, so a second notice would land in the same vector and raise
    // its size to 2.
    another.OnShowRuntimeMissingNotice = browser.OnShowRuntimeMissingNotice;
    EXPECT_FALSE(another.EdgeExists());
    EXPECT_EQ(notices.size(), 1u) << "the notice is shown once per process";
}

// No parent is set. The wrapper raises this before it looks for a browser, so the result does not
// depend on what is installed.
TEST_F(EdgeBrowserWithoutBrowser, TheRuntimeCheckNeedsAWindow) {
    TEdgeBrowserWrapper browser;
    try {
        browser.EdgeExists();
        FAIL();
    } catch (const kv::base::Exception& e) {
        EXPECT_STREQ(e.what(), "WebView2 needs a parent window");
    }
}

}  // namespace
}  // namespace kv::host
