// Whether the browser runtime is there, its version, and the waits until a page is created.
#include "host/browser/edge_browser_wrapper.h"

#include "base/event_loop.h"
#include "base/message_box.h"
#include "base/registry_ini_file.h"
#include "webview/webview_environment.h"
#include "webview/webview_runtime.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

namespace kv::host {

namespace pf = kv::platform;

namespace {

constexpr const char* kNoticeArea = "Software\\Harnwick Software";
constexpr const char* kNoticeSection = "EdgeWebView";
constexpr const char* kApplicationTitle = "Kalvora";
constexpr const char* kDoNotShowAgain = "Nicht mehr anzeigen / Do not show again";

// The path serves as the registry key for the "do not show again" choice, so copies of the program
// in different folders remember it separately. If the link cannot be read, they share the key
// "kv".
std::string ProgramFilePath() {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string("kv") : exe.string();
}

// Processes messages until done() holds, the application ends or timeoutMs passed.
void ProcessMessagesUntil(const std::function<bool()>& done, std::uint32_t timeoutMs) {
    // Returns nothing, so callers must look at their own state to tell success from a time-out or
    // the end of the application.
    auto& loop = kv::base::EventLoop();
    const auto start = std::chrono::steady_clock::now();
    const auto timeout = std::chrono::milliseconds(timeoutMs);
    while (!done() && !loop.Terminated()) {
        auto left = timeout - std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        // Each sleep is at most 10 ms, so a change of done() that wakes no one is still noticed
        // soon. With 25 ms left it sleeps up to 10; once the time has run out the negative rest
        // becomes 0, which still processes waiting messages.
        loop.ProcessMessagesOrWait(std::clamp(left, std::chrono::milliseconds(0), std::chrono::milliseconds(10)));
        if (done()) return;
        if (std::chrono::steady_clock::now() - start >= timeout) return;
    }
}

}  // namespace

HRESULT TEdgeBrowserWrapper::CompareBrowserVersions(const std::string& Version1, const std::string& Version2,
                                                    int& AResult) {
    return LoaderCompareBrowserVersions(Version1, Version2, AResult);
}

// Checks in stages: loader and version first, then the minimum version, then a real start of the
// browser. WebView2State is 2 during the check and becomes 1 only when every stage has passed;
// WaitForWebViewCreated waits only in state 1. A missing runtime shows the notice, a failed start
// fills FBrowserStartFailure, and a version that is too old just gives false.
bool TEdgeBrowserWrapper::EdgeExists() {
    // The flag is also set by a creation that failed, so true here means that creation has
    // finished, not that a page exists.
    if (FCreateWebViewCompletedCalled) return true;
    FWebViewCreateErrorCode = 0;
    FBrowserStartFailure.clear();
    // Raised outside the try block below, so it reaches the caller instead of being turned into a
    // failed start.
    if (!Parent()) throw kv::base::Exception("WebView2 needs a parent window");
    WebView2State = 2;
    const bool offScreen = Parent()->OffScreen();
    std::string version;
    if (!LoadWebView2Loader(F_BrowserExecutableFolder, offScreen) ||
        pf::Failed(LoaderGetAvailableBrowserVersionString(F_BrowserExecutableFolder, offScreen, version)) ||
        version.empty()) {
        ShowRuntimeMissingNotice();
        return false;
    }
    FCurrentEdgeBrowserVersion = version;
    int comparison = 0;
    // A negative comparison means that the found version is older than the minimum; an equal one
    // is accepted.
    if (pf::Failed(LoaderCompareBrowserVersions(version, MinimumBrowserVersion, comparison)) || comparison < 0)
        return false;
    // A usable browser is there: a failure from here on is one of its start, named for the user.
    const auto startFailed = [this, offScreen] {
        // The environment's own reason is preferred; the general text with the program's path is
        // used only when it has none.
        FBrowserStartFailure = pf::TWebViewEnvironment::LastStartFailure();
        if (FBrowserStartFailure.empty())
            FBrowserStartFailure = "Der Browser " +
                                   pf::WebViewRuntime::BrowserProgram(F_BrowserExecutableFolder, offScreen).string() +
                                   " antwortet nicht.";
        return false;
    };
    try {
        if (!WebViewCreated() || !EnvironmentInterface()) {
            // Both flags are reset before CreateWebView, because the wait below ends on the
            // completion flag and a leftover value would end it at once.
            FWebViewCreateFailed = false;
            FCreateWebViewCompletedCalled = false;
            CreateWebView();
            // The window keeps working while the browser starts; the wait ends after 30 s at the latest.
            ProcessMessagesUntil([this] { return FCreateWebViewCompletedCalled; }, CreationTimeoutMs);
            if (BrowserControlState() == TBrowserControlState::Failed) return startFailed();
        }
        if (!WebViewCreated() && !EnvironmentInterface()) return startFailed();
        // The running browser's version replaces the one the loader found and is compared again,
        // since the two need not be the same.
        FCurrentEdgeBrowserVersion = EnvironmentInterface()->BrowserVersionString();
        if (pf::Failed(LoaderCompareBrowserVersions(FCurrentEdgeBrowserVersion, MinimumBrowserVersion, comparison)) ||
            comparison < 0)
            return false;
        WebView2State = 1;
        return true;
    } catch (const std::exception&) {
        return startFailed();
    }
}

void TEdgeBrowserWrapper::ShowRuntimeMissingNotice() {
    // The exchange reads and clears the flag in one step, so only the first caller gets past it.
    // It is used up even if the registry then suppresses the notice.
    if (!RuntimeNoticePending.exchange(false)) return;
    const std::string program = ProgramFilePath();
    kv::base::TTheRegIniFile registry;
    registry.SetArea(kNoticeArea);
    registry.SetSection(kNoticeSection);
    if (registry.RStr(program, "") == "1") return;

    const bool offScreen = Parent() && Parent()->OffScreen();
    const std::string package = pf::WebViewRuntime::BrowserPackage(offScreen);
    const std::string heading = "Browser-Komponente fehlt / Browser component missing";
    const std::string text =
        "Das Debian-Paket \"" + package + "\" ist auf Ihrem Rechner nicht installiert, diese Komponente ist "
        "notwendig damit " + kApplicationTitle + " seine Seiten eingebettet anzeigen kann.\r\n\r\n"
        "The Debian package \"" + package + "\" is not installed on your computer, " + kApplicationTitle +
        " needs this component to show its pages.\r\n\r\n"
        "sudo apt-get install " + package;
    bool doNotShowAgain = false;
    // A handler replaces both the terminal output and the message box; its return value takes the
    // place of the box's tick.
    if (OnShowRuntimeMissingNotice) {
        doNotShowAgain = OnShowRuntimeMissingNotice(heading, text);
    } else {
        // Also for the log of a start from a terminal; the box is the user's. Nothing is downloaded:
        // the package comes from the system's package manager.
        std::fprintf(stderr, "%s\n%s\n", heading.c_str(), text.c_str());
        const int answer = kv::base::ShowMsgBoxWithHeading(heading, text, kApplicationTitle, kv::base::mtWarning,
                                                           kv::base::mbOK, kDoNotShowAgain);
        // The answer carries the pressed button as well, so the tick is tested as a single bit
        // rather than by comparing the whole number.
        doNotShowAgain = (answer & kv::base::idVerificationTicked) != 0;
    }
    if (doNotShowAgain) registry.WStr(program, "1");
}

// Waits until the page is there, as long as that can still happen. It gives up when the window is
// hidden, when no check has set state 1, after a finished or failed creation and when the
// application ends. Without WebViewMustBeVisible it does not wait at all.
void TEdgeBrowserWrapper::WaitForWebViewCreated(bool WebViewMustBeVisible) {
    if (!WebViewMustBeVisible) return;
    auto& loop = kv::base::EventLoop();
    while (!loop.Terminated()) {
        if (!FVisible || WebView2State != 1 || WebViewCreated()) return;
        if (FCreateWebViewCompletedCalled || FWebViewCreateFailed ||
            BrowserControlState() == TBrowserControlState::Failed)
            return;
        // After 10 s without completion the outer loop looks at visibility and state again and
        // goes on waiting, so this is the interval of the checks and not a limit for the whole
        // wait.
        ProcessMessagesUntil([this] { return FCreateWebViewCompletedCalled; }, 10000);
    }
}

}  // namespace kv::host
