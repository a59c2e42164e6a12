// A started browser runtime and the pages it creates.
#include "webview/webview_environment.h"

#include "webview/browser_prestart.h"
#include "webview/browser_switches.h"
#include "webview/profile_preferences.h"
#include "webview/url_parts.h"
#include "webview/webview.h"
#include "webview/webview_controller.h"

#include "base/event_loop.h"
#include "base/folders.h"
#include "base/run_folders.h"
#include "platform/ipc/local_message_socket.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <sstream>
#include <unistd.h>

namespace kv::platform {

namespace {

// No name of any host is ever looked up: the program's origin is answered in-process and nothing
// else may leave the machine, apart from the outside hosts this browser was allowed.
std::string HostResolverRules(const TOutsideOrigins& outside) {
    std::string rules = "MAP * ~NOTFOUND , EXCLUDE localhost";
    for (const auto& host : outside.HostPatterns()) rules += " , EXCLUDE " + host;
    return rules;
}

// An empty page whose title is the text: marked-up characters as entities, every byte that is no
// letter or digit percent-encoded, so the address holds no blank and reads the same in every shell.
std::string StartPage(const std::string& title) {
    std::string html;
    for (char c : title) {
        if (c == '&') html += "&amp;";
        else if (c == '<') html += "&lt;";
        else if (c == '>') html += "&gt;";
        else html += c;
    }
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    for (unsigned char c : html) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_') {
            encoded += static_cast<char>(c);
        } else {
            encoded += '%';
            encoded += kHex[c >> 4];
            encoded += kHex[c & 15];
        }
    }
    return "data:text/html;charset=utf-8,<title>" + encoded + "</title>";
}

std::vector<std::string> BrowserArguments(const std::filesystem::path& userDataFolder, const TEnvironmentOptions& options,
                                          const TOutsideOrigins& outside) {
    std::vector<std::string> args = QuietBrowserSwitches(userDataFolder);
    args.push_back("--remote-debugging-pipe");
    args.push_back("--host-resolver-rules=" + HostResolverRules(outside));
    if (!options.Language.empty()) args.push_back("--lang=" + options.Language);
    if (options.OffScreen) {
        args.push_back("--disable-gpu");
    } else {
        // A data: start page gives an app window without tab strip and address bar; its title is
        // the window's caption until the program's page is shown. A browser for windows on request
        // starts with none.
        args.push_back(options.WindowOnRequest ? std::string("--no-startup-window")
                                               : "--app=" + StartPage(options.WindowTitle));
        args.push_back("--test-type");
    }
    std::istringstream extra(options.AdditionalBrowserArguments);
    for (std::string word; extra >> word;) args.push_back(word);
    return args;
}

// The browser's own temporary files stay in its profile and go with it. A visible browser keeps its
// singleton socket there too, whose path holds at most 107 bytes (the browser gives up when it is
// longer): a visible browser's profile that deep keeps the temp folder of the program, and where that
// is too deep as well (the profiles lie there only when no short folder could be made for them), it
// gets the user's runtime folder, which is short and private. A killed browser's socket folder in
// either is found by the profile's link and removed with the profile. An off-screen browser has no
// such socket. Raises ELocalSocketError when the runtime folder is needed and cannot be had.
std::vector<std::string> BrowserEnvironment(const std::filesystem::path& userDataFolder, const TEnvironmentOptions& options) {
    std::vector<std::string> environment;
    // On Linux the browser takes its language from the environment and ignores --lang.
    if (!options.Language.empty()) {
        std::string language = options.Language;
        std::replace(language.begin(), language.end(), '-', '_');
        environment.push_back("LANGUAGE=" + language);
    }
    constexpr std::size_t kSingletonSocketPart = sizeof("/org.chromium.Chromium.XXXXXX/SingletonSocket") - 1;
    static_assert(base::RunFolders::kBrowserTempFolderLimit + kSingletonSocketPart == MaxSocketPath);
    const std::filesystem::path tempFolder = userDataFolder / "t";
    const auto socketFits = [&](const std::filesystem::path& folder) {
        return options.OffScreen || folder.string().size() + kSingletonSocketPart <= MaxSocketPath;
    };
    if (!socketFits(tempFolder)) {
        if (!socketFits(std::filesystem::path(base::TempFolder()).parent_path()))
            environment.push_back("TMPDIR=" + UserRuntimeFolder().string());
        return environment;
    }
    std::error_code ec;
    std::filesystem::create_directories(tempFolder, ec);
    std::filesystem::permissions(tempFolder, std::filesystem::perms::owner_all, ec);
    if (!ec) environment.push_back("TMPDIR=" + tempFolder.string());
    return environment;
}

std::mutex startFailureMutex;
std::string lastStartFailure;

void RecordStartFailure(const std::string& failure) {
    std::lock_guard lock(startFailureMutex);
    lastStartFailure = failure;
}

// The commands a browser gets before any other: every target is reported, and every new page waits
// until it is set up, so interception is in place for its first request.
struct TSetupCommand {
    const char* Method;
    json Params;
};
std::vector<TSetupCommand> SetupCommands() {
    return {{"Target.setDiscoverTargets", {{"discover", true}}},
            {"Target.setAutoAttach", {{"autoAttach", true}, {"waitForDebuggerOnStart", true}, {"flatten", true}}}};
}

// Far above any id a connection's own commands reach.
constexpr int kPrestartCommandIds = 2'000'000'000;

BrowserPrestart::TLaunch LaunchOf(const std::filesystem::path& browserProgram, const std::filesystem::path& userDataFolder,
                                  const TEnvironmentOptions& options, const TOutsideOrigins& outside) {
    return {browserProgram, BrowserArguments(userDataFolder, options, outside), BrowserEnvironment(userDataFolder, options)};
}

// Makes the profile ready and starts the browser in it.
bool StartBrowser(TBrowserProcess& process, const BrowserPrestart::TLaunch& launch,
                  const std::filesystem::path& userDataFolder) {
    std::error_code ec;
    std::filesystem::create_directories(userDataFolder, ec);
    WritePrivateProfilePreferences(userDataFolder);
    std::string error;
    return process.Start(launch.Program, launch.Arguments, userDataFolder / "browser.log", error, launch.Environment);
}

}  // namespace

std::string TWebViewEnvironment::LastStartFailure() {
    std::lock_guard lock(startFailureMutex);
    return lastStartFailure;
}

TWebViewEnvironment::~TWebViewEnvironment() {
    CloseBrowser(0);
}

HRESULT TWebViewEnvironment::Create(const std::filesystem::path& browserProgram,
                                    const std::filesystem::path& userDataFolder, const TEnvironmentOptions& options,
                                    TCreatedHandler completion, std::weak_ptr<TWebViewEnvironment>* inCreation) {
    if (::access(browserProgram.c_str(), X_OK) != 0) return HRESULT_FILE_NOT_FOUND;
    std::shared_ptr<TWebViewEnvironment> environment(new TWebViewEnvironment());
    TUrlParts stringOrigin = SplitUrl(options.StringContentOrigin);
    if (!environment->FOutsideOrigins.Assign(options.AllowedOutsideOrigins) || stringOrigin.Scheme != "https" ||
        stringOrigin.Host.empty() || SameOrigin(options.StringContentOrigin, options.AppOrigin))
        return E_INVALIDARG;
    environment->FOptions = options;
    environment->FUserDataFolder = userDataFolder;
    environment->FBrowserProgram = browserProgram;
    RecordStartFailure({});
    BrowserPrestart::TLaunch launch;
    try {
        launch = LaunchOf(browserProgram, userDataFolder, options, environment->FOutsideOrigins);
    } catch (const ELocalSocketError& error) {
        RecordStartFailure(error.what());
        return E_FAIL;
    }
    // A browser started ahead for exactly this window has its set-up commands in its pipe already.
    const bool prestarted = BrowserPrestart::Take(launch, environment->FProcess);
    if (!prestarted && !StartBrowser(environment->FProcess, launch, userDataFolder)) {
        RecordStartFailure("Der Browser " + browserProgram.string() + " lässt sich nicht starten.");
        return E_FAIL;
    }
    environment->FCdp = std::make_unique<TCdpConnection>(environment->FProcess.CommandFd(),
                                                          environment->FProcess.ReplyFd());
    environment->FProcess.ReleasePipe();
    TWebViewEnvironment* self = environment.get();
    environment->FCdp->OnEvent = [self](const json& event) { self->OnCdpEvent(event); };
    environment->FCdp->OnClosed = [self] { self->OnBrowserGone(); };

    if (inCreation) *inCreation = environment;

    auto& cdp = *environment->FCdp;
    if (!prestarted)
        for (const auto& command : SetupCommands()) cdp.Send(command.Method, command.Params);
    cdp.Send("Browser.getVersion", json::object(),
             {}, [environment, completion](const json& result, const std::string& failure) {
                 if (!failure.empty()) {
                     RecordStartFailure("Der Browser " + environment->FBrowserProgram.string() +
                                        " hat sich beim Start beendet.");
                     completion(E_FAIL, nullptr);
                     return;
                 }
                 environment->FCreated = true;
                 std::string product = result.value("product", std::string());
                 auto slash = product.find('/');
                 environment->FBrowserVersion = slash == std::string::npos ? product : product.substr(slash + 1);
                 completion(S_OK, environment);
             });
    return S_OK;
}

bool TWebViewEnvironment::Prestart(const std::filesystem::path& browserProgram,
                                   const std::filesystem::path& userDataFolder, const TEnvironmentOptions& options) {
    TOutsideOrigins outside;
    if (::access(browserProgram.c_str(), X_OK) != 0 || options.OffScreen || !outside.Assign(options.AllowedOutsideOrigins))
        return false;
    BrowserPrestart::TLaunch launch;
    try {
        launch = LaunchOf(browserProgram, userDataFolder, options, outside);
    } catch (const ELocalSocketError&) {
        return false;  // Create, which follows, names the cause
    }
    TBrowserProcess process;
    if (!StartBrowser(process, launch, userDataFolder)) return false;
    // Written before the browser reads its pipe, they hold its first page as they hold every page of
    // a browser started by Create. Their replies come under ids no connection gives out, so the
    // connection that takes the browser over drops them.
    int id = kPrestartCommandIds;
    for (const auto& command : SetupCommands())
        if (!WriteCdpCommand(process.CommandFd(), id++, command.Method, command.Params)) return false;
    BrowserPrestart::Keep(launch, std::move(process));
    return true;
}

HRESULT TWebViewEnvironment::CreateController(TControllerCreatedHandler completion) {
    if (FGone || !FCdp) return HRESULT_INVALID_STATE;
    auto self = shared_from_this();
    if (!FOptions.OffScreen && !FUnclaimedPages.empty()) {
        TUnclaimedPage page = FUnclaimedPages.front();
        FUnclaimedPages.erase(FUnclaimedPages.begin());
        auto webView = std::make_unique<TWebView>(self, page.TargetId, page.SessionId);
        TWebView* raw = webView.get();
        auto controller = std::make_shared<TWebViewController>(self, std::move(webView));
        raw->Attach(page.Waiting, true, [controller, completion](HRESULT hr) { completion(hr, Succeeded(hr) ? controller : nullptr); });
        return S_OK;
    }
    if (!FOptions.OffScreen) {
        // The app window's own page has not attached yet; it is claimed when it does.
        FPendingControllers[std::string()] = std::move(completion);
        return S_OK;
    }
    FCdp->Send("Target.createTarget", {{"url", "about:blank"}}, {},
               [self, completion](const json& result, const std::string& error) {
                   if (!error.empty()) {
                       completion(E_FAIL, nullptr);
                       return;
                   }
                   std::string targetId = result.value("targetId", std::string());
                   self->FPendingControllers[targetId] = completion;
                   // The page usually attaches before this reply arrives.
                   auto early = self->FEarlyPages.find(targetId);
                   if (early != self->FEarlyPages.end()) {
                       json params = early->second;
                       self->FEarlyPages.erase(early);
                       self->OnAttached(params);
                   }
               });
    return S_OK;
}

void TWebViewEnvironment::OnCdpEvent(const json& event) {
    const std::string method = event.value("method", std::string());
    const json& params = event.contains("params") ? event["params"] : json::object();
    auto sessionField = event.find("sessionId");
    if (sessionField != event.end()) {
        auto it = FWebViewsBySession.find(sessionField->get<std::string>());
        if (it != FWebViewsBySession.end()) it->second->OnPageEvent(event);
        return;
    }
    if (method == "Target.attachedToTarget") {
        OnAttached(params);
    } else if (method == "Target.targetInfoChanged") {
        const json& info = params["targetInfo"];
        auto it = FWebViewsByTarget.find(info.value("targetId", std::string()));
        if (it != FWebViewsByTarget.end()) it->second->OnTargetInfoChanged(info);
    } else if (method == "Target.targetDestroyed") {
        const std::string targetId = params.value("targetId", std::string());
        OpenedWindowGone(targetId);
        auto it = FWebViewsByTarget.find(targetId);
        if (it != FWebViewsByTarget.end()) it->second->OnTargetDestroyed();
    } else if (method == "Target.detachedFromTarget") {
        const std::string targetId = params.value("targetId", std::string());
        OpenedWindowGone(targetId);
        auto it = FWebViewsByTarget.find(targetId);
        if (it != FWebViewsByTarget.end()) it->second->OnTargetDetached();
    }
}

void TWebViewEnvironment::OnAttached(const json& params) {
    const json& info = params["targetInfo"];
    const std::string targetId = info.value("targetId", std::string());
    const std::string sessionId = params.value("sessionId", std::string());
    const bool waiting = params.value("waitingForDebugger", false);
    // Every target attaches paused. One that stays paused holds up every page of its renderer,
    // the window that opened it too ("paused in another tab"): each road below lets it run or
    // ends it.
    if (info.value("url", std::string()).starts_with("devtools://") && !DevToolsAllowed()) {
        // The developer tools' own window, opened by a key of the browser: it is ended before its
        // page has run.
        ++FDevToolsWindowsRefused;
        CloseTarget(targetId, sessionId, waiting);
        return;
    }
    if (info.value("type", std::string()) != "page") {
        // Workers, the browser's own pages and the developer tools (when allowed) are none of ours.
        Release(sessionId, waiting);
        return;
    }
    if (FWebViewsByTarget.count(targetId)) return;  // attached twice (explicit attach): set up once

    auto pending = FPendingControllers.find(targetId);
    if (pending == FPendingControllers.end() && !FOptions.OffScreen) pending = FPendingControllers.find(std::string());
    if (pending != FPendingControllers.end()) {
        auto completion = std::move(pending->second);
        FPendingControllers.erase(pending);
        auto self = shared_from_this();
        auto webView = std::make_unique<TWebView>(self, targetId, sessionId);
        TWebView* raw = webView.get();
        auto controller = std::make_shared<TWebViewController>(self, std::move(webView));
        raw->Attach(waiting, !FOptions.OffScreen, [controller, completion](HRESULT hr) { completion(hr, Succeeded(hr) ? controller : nullptr); });
        return;
    }
    // A window the page opened: it runs only when the opener's program did not take it over.
    std::string openerId = info.value("openerId", std::string());
    auto opener = FWebViewsByTarget.find(openerId);
    if (opener != FWebViewsByTarget.end() && opener->second->TakeNewWindowHandled()) {
        CloseTarget(targetId, sessionId, waiting);
        if (waiting) FClosedOpenedWindows[targetId] = openerId;
        return;
    }
    if (!FOptions.OffScreen && openerId.empty() && FWebViewsByTarget.empty()) {
        FUnclaimedPages.push_back({targetId, sessionId, waiting});
        return;
    }
    if (FOptions.OffScreen && openerId.empty()) {
        // A page of our own whose creation reply is still on its way.
        FEarlyPages[targetId] = params;
        return;
    }
    // A window the browser or the page opened by itself: it runs in the browser's own window.
    Release(sessionId, waiting);
}

void TWebViewEnvironment::Release(const std::string& sessionId, bool waiting) {
    if (waiting) FCdp->Send("Runtime.runIfWaitingForDebugger", json::object(), sessionId);
    FCdp->Send("Target.detachFromTarget", {{"sessionId", sessionId}});
}

void TWebViewEnvironment::CloseTarget(const std::string& targetId, const std::string& sessionId, bool waiting) {
    // A paused page never gets to its unload and would stay open, paused: it is let go after the
    // close was asked for, so the close is the first thing it does.
    FCdp->Send("Target.closeTarget", {{"targetId", targetId}});
    if (waiting) FCdp->Send("Runtime.runIfWaitingForDebugger", json::object(), sessionId);
}

void TWebViewEnvironment::OpenedWindowGone(const std::string& targetId) {
    auto closed = FClosedOpenedWindows.find(targetId);
    if (closed == FClosedOpenedWindows.end()) return;
    auto opener = FWebViewsByTarget.find(closed->second);
    FClosedOpenedWindows.erase(closed);
    // The window ran in its opener's renderer. Closed before its own session let it run, it can
    // leave that renderer waiting for the debugger, which stops the opener's page (its drawing and
    // timers, not its scripts) for good. Told to go on through the opener's own session, the
    // renderer leaves such a wait; a renderer that waits for nothing ignores it.
    if (opener != FWebViewsByTarget.end()) opener->second->RunIfWaitingForDebugger();
}

bool TWebViewEnvironment::DevToolsAllowed() const {
    return std::all_of(FWebViewsByTarget.begin(), FWebViewsByTarget.end(),
                       [](const auto& entry) { return entry.second->Settings().AreDevToolsEnabled(); });
}

void TWebViewEnvironment::OnBrowserGone() {
    if (FGone) return;
    FGone = true;
    auto pending = std::move(FPendingControllers);
    FPendingControllers.clear();
    for (auto& entry : pending) entry.second(HRESULT_INVALID_STATE, nullptr);
    auto webViews = FWebViewsByTarget;
    for (auto& entry : webViews) entry.second->OnBrowserGone();
    BrowserProcessExited.Raise();
}

bool TWebViewEnvironment::RequestAppWindow(const std::string& additionalArguments, const std::string& title) {
    if (FGone || FOptions.OffScreen || !FOptions.WindowOnRequest) return false;
    TEnvironmentOptions window = FOptions;
    window.WindowOnRequest = false;
    window.WindowTitle = title;
    window.AdditionalBrowserArguments = additionalArguments;
    const BrowserPrestart::TLaunch launch = LaunchOf(FBrowserProgram, FUserDataFolder, window, FOutsideOrigins);
    // No pipe of its own: the running browser, which has ours, makes the window.
    std::vector<std::string> arguments;
    for (const auto& argument : launch.Arguments)
        if (argument != "--remote-debugging-pipe") arguments.push_back(argument);
    std::string error;
    FWindowRequest.Kill();
    return FWindowRequest.Start(FBrowserProgram, arguments, FUserDataFolder / "window-request.log", error,
                                launch.Environment);
}

void TWebViewEnvironment::Abandon() {
    if (FCreated) return;
    // The creation's reply handler holds this environment, inside the connection that this
    // environment holds: the connection goes, and the handler with it, while this call keeps the
    // environment until it returns.
    const auto keep = shared_from_this();
    CloseBrowser(0);
    FCdp.reset();
}

void TWebViewEnvironment::CloseBrowser(int waitMs) {
    // Only while this browser runs is the profile's socket folder its own: once it has gone, the
    // profile may serve the next one. Its quitting unlinks the folder before it removes it.
    const bool running = FProcess.Running();
    const std::filesystem::path socketFolder =
        running ? base::RunFolders::LinkedBrowserSocketFolder(FUserDataFolder) : std::filesystem::path();
    if (FCdp && !FCdp->Closed() && running) FCdp->Send("Browser.close", json::object());
    const bool quit = waitMs > 0 && FProcess.WaitForExit(waitMs);
    FProcess.Kill();
    FWindowRequest.Kill();
    // Ended before it had quit, it may have left the folder behind.
    if (!quit) base::RunFolders::RemoveBrowserSocketFolder(socketFolder);
    FGone = true;
    DropCreations();
}

void TWebViewEnvironment::DropCreations() {
    FPendingControllers.clear();
    // A view waiting for its start page is held by that wait alone, and it holds this environment:
    // kept, both would outlive the program. Dropped here, outside the view, each view leaves the
    // map as it goes.
    std::vector<std::function<void(HRESULT)>> waits;
    for (auto& entry : FWebViewsByTarget)
        if (auto wait = entry.second->TakeStartPageWait()) waits.push_back(std::move(wait));
}

}  // namespace kv::platform
