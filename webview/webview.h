#pragma once

#include "webview/app_request_guard.h"
#include "webview/cdp_connection.h"
#include "webview/event_source.h"
#include "webview/hresult.h"
#include "webview/webview_settings.h"
#include "webview/webview_types.h"

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kv::platform {

class TWebViewEnvironment;

// Result of a script run with its full outcome.
struct TScriptResult {
    bool Succeeded = false;
    std::string ResultAsJson;  // "null" for undefined
    bool IsString = false;
    std::string StringResult;
    std::string ExceptionMessage;
};

// One page of the browser, driven over its own DevTools session: navigation, requests, scripts,
// web messages, printing and the runtime's events. Lives on the main thread; every completion and
// event runs there.
class TWebView {
public:
    using TScriptCompleted = std::function<void(HRESULT, const std::string& resultAsJson)>;
    using TScriptResultCompleted = std::function<void(HRESULT, const TScriptResult&)>;
    using TBytesCompleted = std::function<void(HRESULT, const std::string& bytes)>;
    using TIdCompleted = std::function<void(HRESULT, const std::string& id)>;
    using TDevToolsCompleted = std::function<void(HRESULT, const std::string& resultAsJson)>;
    using TBoolCompleted = std::function<void(HRESULT, bool)>;

    TWebView(std::shared_ptr<TWebViewEnvironment> environment, std::string targetId, std::string sessionId);
    ~TWebView();
    TWebView(const TWebView&) = delete;
    TWebView& operator=(const TWebView&) = delete;

    // Sets the page up (interception, message channel, events) and lets it run; done runs once.
    // With untilStartPageLoaded (a window's own page, still paused before its start page), done
    // waits until that page has loaded: until then the window is named by the page's address, and
    // a navigation started earlier would keep that name up until the next page has its title.
    void Attach(bool waitingForDebugger, bool untilStartPageLoaded, std::function<void(HRESULT)> done);

    // Navigation
    HRESULT Navigate(const std::string& uri);
    // HTML of at most 2 MB, shown as the one document of a made-up origin of its own (the
    // environment's StringContentOrigin), never the app origin; E_INVALIDARG when larger.
    HRESULT NavigateToString(const std::string& html);
    // True for addresses of the string content origin, the documents NavigateToString shows.
    bool IsStringContentUri(const std::string& uri) const;
    HRESULT NavigateWithWebResourceRequest(const std::string& uri, const std::string& method,
                                           const std::optional<std::string>& body, const std::string& headers);
    HRESULT Reload();
    HRESULT Stop();
    HRESULT GoBack();
    HRESULT GoForward();
    bool CanGoBack() const { return FHistoryIndex > 0; }
    bool CanGoForward() const { return FHistoryIndex + 1 < FHistoryLength; }
    const std::string& Source() const { return FSource; }
    const std::string& DocumentTitle() const { return FTitle; }
    int BrowserProcessId() const;
    bool ContainsFullScreenElement() const { return false; }

    // Scripts and messages
    HRESULT ExecuteScript(const std::string& javaScript, TScriptCompleted completion);
    HRESULT ExecuteScriptWithResult(const std::string& javaScript, TScriptResultCompleted completion);
    HRESULT AddScriptToExecuteOnDocumentCreated(const std::string& javaScript, TIdCompleted completion);
    HRESULT RemoveScriptToExecuteOnDocumentCreated(const std::string& id);
    HRESULT PostWebMessageAsJson(const std::string& webMessageAsJson);
    HRESULT PostWebMessageAsString(const std::string& webMessageAsString);

    // Requests of the app origin that match a filter raise WebResourceRequested.
    HRESULT AddWebResourceRequestedFilter(const std::string& uri, TWebResourceContext context);
    HRESULT RemoveWebResourceRequestedFilter(const std::string& uri, TWebResourceContext context);
    // Serves a local folder under https://hostName/ (no other origin reaches outside the machine).
    HRESULT SetVirtualHostNameToFolderMapping(const std::string& hostName, const std::filesystem::path& folder,
                                              THostResourceAccessKind accessKind);
    HRESULT ClearVirtualHostNameToFolderMapping(const std::string& hostName);

    // Output
    HRESULT PrintToPdf(const TPrintSettings& settings, TBytesCompleted completion);
    HRESULT CapturePreview(TCapturePreviewFormat format, TBytesCompleted completion);
    // The page's icon: the address of the first icon its document declares (a link whose rel holds
    // "icon"), empty when it declares none; and that icon's image in the format asked for, empty
    // when there is none or it cannot be loaded and read from the page.
    HRESULT GetFaviconUri(TBytesCompleted completion);
    HRESULT GetFavicon(TFaviconImageFormat format, TBytesCompleted completion);

    // DevTools protocol
    HRESULT CallDevToolsProtocolMethod(const std::string& method, const std::string& parametersAsJson,
                                       TDevToolsCompleted completion);
    TEventToken AddDevToolsProtocolEventHandler(const std::string& eventName,
                                                std::function<void(const std::string& parametersAsJson)> handler);
    HRESULT RemoveDevToolsProtocolEventHandler(const std::string& eventName, TEventToken token);
    HRESULT OpenDevToolsWindow();

    // Lifecycle of the page. A page whose window is shown is not suspended (refused with
    // HRESULT_INVALID_STATE); a suspension that completes after a later Resume leaves it resumed.
    HRESULT TrySuspend(TBoolCompleted completion);
    HRESULT Resume();
    bool IsSuspended() const { return FSuspended; }
    // Set by the page's controller as its window is shown or hidden.
    void SetShown(bool shown) { FShown = shown; }

    // Profile
    std::string ProfileName() const;
    std::string ProfilePath() const;
    bool IsInPrivateModeEnabled() const { return false; }
    // 0 auto, 1 light, 2 dark
    int PreferredColorScheme() const { return FColorScheme; }
    HRESULT SetPreferredColorScheme(int scheme);
    const std::string& DefaultDownloadFolderPath() const { return FDownloadFolder; }
    HRESULT SetDefaultDownloadFolderPath(const std::string& folder);

    TWebViewSettings& Settings() { return FSettings; }

    // Used by the controller
    HRESULT SetDefaultBackgroundColor(TWebViewColor color);
    void Close();
    bool Closed() const { return FClosed; }
    const std::string& TargetId() const { return FTargetId; }

    // Events (all raised on the main thread)
    TEventSource<TNavigationStartingArgs&> NavigationStarting;
    TEventSource<const TNavigationCompletedArgs&> NavigationCompleted;
    TEventSource<TNavigationStartingArgs&> FrameNavigationStarting;
    TEventSource<const TNavigationCompletedArgs&> FrameNavigationCompleted;
    TEventSource<const TContentLoadingArgs&> ContentLoading;
    TEventSource<bool /*isNewDocument*/> SourceChanged;
    TEventSource<> HistoryChanged;
    TEventSource<> DocumentTitleChanged;
    TEventSource<std::uint64_t /*navigationId*/> DOMContentLoaded;
    TEventSource<TNewWindowRequestedArgs&> NewWindowRequested;
    TEventSource<TWebResourceRequestedArgs&> WebResourceRequested;
    TEventSource<TScriptDialogOpeningArgs&> ScriptDialogOpening;
    TEventSource<TProcessFailedKind> ProcessFailed;
    TEventSource<const TWebMessageReceivedArgs&> WebMessageReceived;
    TEventSource<> WindowCloseRequested;
    TEventSource<> ContainsFullScreenElementChanged;
    TEventSource<const std::string& /*frameName*/> FrameCreated;

    // Called by the environment
    void OnPageEvent(const json& event);
    void OnTargetInfoChanged(const json& targetInfo);
    void OnTargetDestroyed();
    // The page's session ended (its window was closed): an attach still under way ends as closed.
    void OnTargetDetached();
    void OnBrowserGone();
    void OnStartPageLoaded();
    // Ends a creation waiting for the start page. Ended with a failure, the view was nobody's but
    // the creation's and is gone when this returns: callers touch nothing of it afterwards.
    void FinishStartPageWait(HRESULT hr);
    // The creation's wait, handed out unanswered; the view it holds goes when it is dropped.
    std::function<void(HRESULT)> TakeStartPageWait() { return std::exchange(FStartPageLoaded, nullptr); }
    bool TakeNewWindowHandled();
    // Ends a wait for the debugger that the page's renderer is in (see the environment's
    // OpenedWindowGone); nothing when it waits for nothing.
    void RunIfWaitingForDebugger();

    // Applies one setting to the page (used by TWebViewSettings).
    void ApplySetting(TWebViewSettings::TKind kind);

private:
    struct TNavigation {
        std::uint64_t Id = 0;
        bool Pending = false;
        int HttpStatus = 0;
        // Raised by the host when it started the navigation (text content, data:, about:); its
        // document request then starts nothing new.
        std::string StartedByHost;
        // Set once the browser committed the navigation's document: a load event before that is
        // the page being left finishing its own loading.
        bool Committed = false;
    };
    struct TVirtualHost {
        std::filesystem::path Folder;
        THostResourceAccessKind AccessKind = THostResourceAccessKind::DenyCors;
    };
    struct TStringContent {
        std::string Uri;
        std::string Html;
    };
    struct TRequestOverride {
        std::string Uri;
        std::string Method;
        std::optional<std::string> Body;
        THttpHeaders Headers;
    };

    void Send(const std::string& method, const json& params, TCdpConnection::TReplyHandler onReply = nullptr);
    bool Usable() const;
    std::uint64_t StartNavigation(const std::string& uri, bool userInitiated, bool& cancelled);
    void CompleteNavigation(bool success, TWebErrorStatus status);
    void RefreshHistory();
    void GoToHistoryEntry(const json& entry);

    void OnRequestPaused(const json& params);
    void ServeAppOrigin(const TPausedRequest& paused, TWebResourceRequestedArgs& args);
    void ServeStringContent(const TPausedRequest& paused);
    void Refuse(const TPausedRequest& paused, const char* reason);
    void ServeVirtualHost(const std::string& requestId, const TVirtualHost& host, const std::string& path);
    void Fulfill(const std::string& requestId, const TWebResourceResponse& response);
    void FailRequest(const std::string& requestId, const char* reason);
    void OnBindingCalled(const json& params);
    // The page's windows (webview_window_opening.cpp): set up with the attach's steps, each request
    // handed over by a page of the app origin (false for any other binding's call), and the
    // browser's own report of a window it makes.
    void SetUpWindowOpening(const std::function<void(const std::string&, const json&)>& step);
    bool OnWindowOpenAsked(const json& params);
    void OnBrowserWindowOpen(const json& params);
    void OnDialogOpening(const json& params);
    bool IsAppOrigin(const std::string& uri) const;
    void ReadStream(const std::string& handle, std::shared_ptr<std::string> data, TBytesCompleted completion);

    std::shared_ptr<TWebViewEnvironment> FEnvironment;
    std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
    std::string FTargetId;
    std::string FSessionId;
    TWebViewSettings FSettings{this};
    bool FClosed = false;
    bool FAttached = false;
    // The page's session or target has ended: its window was closed.
    bool FTargetGone = false;
    // The attach's completion while it waits for the start page to load.
    std::function<void(HRESULT)> FStartPageLoaded;
    bool FStartPageSeen = false;
    std::string FSource;
    std::string FTitle;
    int FHistoryIndex = 0;
    int FHistoryLength = 0;
    bool FSuspended = false;
    bool FShown = true;
    // Counts suspensions and resumes, so a suspension's late completion is told from the current one.
    unsigned FLifecycleChanges = 0;
    int FColorScheme = 0;
    std::string FDownloadFolder;
    bool FNewWindowHandled = false;
    // Requests the program left to the browser, each until the browser's reply to opening it: true
    // once the browser reported its window (which was raised already).
    std::deque<bool> FWindowOpensLeftToBrowser;
    bool FNetworkEnabled = false;
    std::uint64_t FNextNavigationId = 0;
    TNavigation FNavigation;
    std::optional<TRequestOverride> FRequestOverride;
    std::optional<TStringContent> FStringContent;
    std::uint64_t FStringContentCount = 0;
    TAppRequestGuard FGuard;
    std::vector<std::pair<std::string, TWebResourceContext>> FFilters;
    std::map<std::string, TVirtualHost> FVirtualHosts;  // host name in lower case
    std::map<int, std::string> FContextOrigins;          // execution context id -> origin
    std::map<int, std::string> FContextFrames;           // execution context id -> frame id
    std::map<std::string, TEventSource<const std::string&>> FDevToolsHandlers;
};

}  // namespace kv::platform
