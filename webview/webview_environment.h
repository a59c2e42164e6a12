#pragma once

#include "webview/browser_process.h"
#include "webview/cdp_connection.h"
#include "webview/event_source.h"
#include "webview/hresult.h"
#include "webview/outside_origins.h"
#include "webview/webview_types.h"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kv::platform {

class TWebViewController;
class TWebView;

// What the program tells the browser runtime when it starts it.
struct TEnvironmentOptions {
    // Extra command-line switches, separated by blanks.
    std::string AdditionalBrowserArguments;
    std::string Language;
    std::string TargetCompatibleBrowserVersion;
    bool AllowSingleSignOnUsingOSPrimaryAccount = false;
    // Off-screen browsers run in the windowless browser program; visible ones get an app window.
    bool OffScreen = true;
    // The caption an app window shows from its start until its first page names itself.
    std::string WindowTitle;
    // A visible browser that starts with no window: it runs warm, out of sight and out of the task
    // bar, until RequestAppWindow asks it for its app window.
    bool WindowOnRequest = false;
    // The one made-up https origin whose requests the program answers and whose pages may post
    // messages to it ("https://host", no trailing slash). Requests to any other origin fail.
    std::string AppOrigin;
    // The made-up https origin that HTML handed over as text (NavigateToString) is shown from. It is
    // never the app origin: such HTML is often outside content and must not reach the program.
    std::string StringContentOrigin = "https://string-content.invalid";
    // Outside origins this one browser may open, for a window that must show an outside site (the
    // sign-in window: the provider's pages): "https://host[:port]" or "https://*.domain". None by
    // default; requests to them go out to the network, everything else outside stays blocked.
    std::vector<std::string> AllowedOutsideOrigins;
};

// One running browser program with its DevTools pipe: the runtime's environment. Every window of
// the program has its own (its own process and user-data folder), so closing one never touches
// another.
class TWebViewEnvironment : public std::enable_shared_from_this<TWebViewEnvironment> {
public:
    using TCreatedHandler = std::function<void(HRESULT, std::shared_ptr<TWebViewEnvironment>)>;
    using TControllerCreatedHandler = std::function<void(HRESULT, std::shared_ptr<TWebViewController>)>;

    ~TWebViewEnvironment();

    // Starts the browser program; completion runs later on the main thread once the browser
    // answered (or failed). Returns a failure at once when the program cannot be started, and
    // E_INVALIDARG for options that do not hold together (a malformed outside origin, a string
    // content origin that is the app origin). Until completion has run, only the creation itself
    // holds the environment; inCreation, when given, names it, so that its owner can abandon it.
    static HRESULT Create(const std::filesystem::path& browserProgram, const std::filesystem::path& userDataFolder,
                          const TEnvironmentOptions& options, TCreatedHandler completion,
                          std::weak_ptr<TWebViewEnvironment>* inCreation = nullptr);
    // Ends the browser of a creation whose completion has not run, and the creation with it: the
    // completion never runs, and the environment goes as soon as nothing else holds it. Its owner
    // calls it when it goes first; without it the browser would outlive the program. Does nothing
    // once the completion has run.
    void Abandon();
    // Starts the browser of a window before the program can drive it, for the Create with the same
    // program, folder and options to take over (browser_prestart.h); anything else started since is
    // unaffected. Needs no event loop. False when it could not be started (Create then starts one).
    static bool Prestart(const std::filesystem::path& browserProgram, const std::filesystem::path& userDataFolder,
                         const TEnvironmentOptions& options);

    // Why the last Create on any thread did not give a browser, in words for the user ("Der Ordner …
    // gehört dem Benutzer …"); empty after one that did.
    static std::string LastStartFailure();

    const std::string& BrowserVersionString() const { return FBrowserVersion; }
    const TEnvironmentOptions& Options() const { return FOptions; }
    const std::filesystem::path& UserDataFolder() const { return FUserDataFolder; }
    int BrowserProcessId() const { return FProcess.Pid(); }
    bool BrowserRunning() { return FProcess.Running(); }

    // Creates the page that a controller shows; completion runs later on the main thread.
    HRESULT CreateController(TControllerCreatedHandler completion);

    // Asks a browser started with WindowOnRequest for an app window with that caption, placed by the
    // switches in additionalArguments; the next CreateController claims its page. The request is
    // the browser's own start with the same profile, which hands its command line to the running
    // browser and ends. False when it cannot be started.
    bool RequestAppWindow(const std::string& additionalArguments, const std::string& title);

    // Asks the browser to quit, waits up to waitMs for it, then ends what is left of it.
    void CloseBrowser(int waitMs);

    // How many developer-tools windows were ended at their start because a page forbids them.
    int DevToolsWindowsRefused() const { return FDevToolsWindowsRefused; }

    // Raised on the main thread when the browser process has gone (quit, crashed or killed).
    TEventSource<> BrowserProcessExited;

    TCdpConnection& Cdp() { return *FCdp; }

private:
    friend class TWebView;

    TWebViewEnvironment() = default;
    void OnCdpEvent(const json& event);
    void OnAttached(const json& params);
    void OnBrowserGone();
    // Drops the creations still under way, unanswered: whoever closed the browser asked for them.
    void DropCreations();
    // Lets a target that is none of ours run on without us.
    void Release(const std::string& sessionId, bool waiting);
    // Ends a target that the program does not let run (a pop-up it took over, refused developer tools).
    void CloseTarget(const std::string& targetId, const std::string& sessionId, bool waiting);
    // A window a page opened is gone: its opener's page goes on, should the window's wait for the
    // debugger have outlived it.
    void OpenedWindowGone(const std::string& targetId);
    // The developer tools may open only when no page of this browser forbids them.
    bool DevToolsAllowed() const;

    TEnvironmentOptions FOptions;
    TOutsideOrigins FOutsideOrigins;
    std::filesystem::path FUserDataFolder;
    std::filesystem::path FBrowserProgram;
    TBrowserProcess FProcess;
    // The last start that asked the running browser for a window (ends by itself at once).
    TBrowserProcess FWindowRequest;
    std::unique_ptr<TCdpConnection> FCdp;
    std::string FBrowserVersion;
    bool FGone = false;
    bool FCreated = false;  // the creation's completion has run
    int FDevToolsWindowsRefused = 0;
    // Pages created for controllers, by target id, until their session is attached.
    std::map<std::string, TControllerCreatedHandler> FPendingControllers;
    // Pages the browser showed by itself at start (the app window's first page).
    struct TUnclaimedPage {
        std::string TargetId, SessionId;
        bool Waiting = false;
    };
    std::vector<TUnclaimedPage> FUnclaimedPages;
    std::map<std::string, json> FEarlyPages;  // target id -> attach event
    // Windows a page opened that were closed while they waited for the debugger: target id -> the
    // opener's target id, until the window is gone.
    std::map<std::string, std::string> FClosedOpenedWindows;
    std::map<std::string, TWebView*> FWebViewsBySession;
    std::map<std::string, TWebView*> FWebViewsByTarget;
};

}  // namespace kv::platform
