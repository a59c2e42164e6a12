#pragma once

#include "host/browser/browser_parent_window.h"
#include "host/browser/webview_loader.h"

#include "base/exceptions.h"
#include "base/stream.h"
#include "base/thread_timer.h"
#include "webview/webview.h"
#include "webview/webview_controller.h"
#include "webview/webview_environment.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kv::host {

using kv::platform::HRESULT;

// Raised by the browser control for a browser that is not there or could not be made.
class EEdgeError : public kv::base::Exception {
public:
    EEdgeError(const std::string& message, HRESULT errorCode) : Exception(message), FErrorCode(errorCode) {}
    HRESULT ErrorCode() const { return FErrorCode; }
    const char* ClassName() const override { return "EEdgeError"; }

private:
    HRESULT FErrorCode;
};

inline constexpr const char* SEdgeCreateFailed = "Failed to create Edge browser control";
inline constexpr const char* SEdgeNotInitialized = "The underlying WebView2 control is not initialized";
// The oldest runtime the program works with.
inline constexpr const char* MinimumBrowserVersion = "96.0.1020.30";
// The caption of a browser window until its page names itself, unless the window is given another.
inline constexpr const char* kDefaultWindowTitle = "Kalvora";

class TCustomEdgeBrowser_;

// The options a window's browser is started with: the page language, the lowest usable version, the
// extra switches and the caption until its page names itself.
TCoreWebView2EnvironmentOptions WindowEnvironmentOptions(const std::string& additionalArguments,
                                                         const std::string& windowTitle);

// Argument objects of the events the window answers; they live for one call of the handler.
template <typename TArgs>
class TEventArgsOf {
public:
    explicit TEventArgsOf(TArgs& args) : FArgs(args) {}
    TArgs& ArgsInterface() { return FArgs; }

private:
    TArgs& FArgs;
};
using TNavigationStartingEventArgs = TEventArgsOf<kv::platform::TNavigationStartingArgs>;
using TNewWindowRequestedEventArgs = TEventArgsOf<kv::platform::TNewWindowRequestedArgs>;
using TScriptDialogOpeningEventArgs = TEventArgsOf<kv::platform::TScriptDialogOpeningArgs>;
using TWebMessageReceivedEventArgs = TEventArgsOf<const kv::platform::TWebMessageReceivedArgs>;
using TWebResourceRequestedEventArgs = TEventArgsOf<kv::platform::TWebResourceRequestedArgs>;
// The browser asks for no permissions the program could grant; the type keeps the event's shape.
struct TPermissionRequest {
    std::string Uri;
    bool Allowed = false;
};
using TPermissionRequestedEventArgs = TEventArgsOf<TPermissionRequest>;

using TObject = TCustomEdgeBrowser_;
using TNotifyEvent = std::function<void(TObject* Sender)>;
using TWebViewStatusEvent = std::function<void(TObject* Sender, HRESULT AResult)>;
using TContainsFullScreenElementChangedEvent = std::function<void(TObject* Sender, bool ContainsFullScreenElement)>;
using TContentLoadingEvent = std::function<void(TObject* Sender, bool IsErrorPage, std::uint64_t NavigationID)>;
using TDevToolsProtocolEventReceivedEvent =
    std::function<void(TObject* Sender, const std::string& CDPEventName, const std::string& AParameterObjectAsJson)>;
using TDocumentTitleChangedEvent = std::function<void(TObject* Sender, const std::string& ADocumentTitle)>;
using TExecuteScriptEvent = std::function<void(TObject* Sender, HRESULT AResult, const std::string& AResultObjectAsJson)>;
using TNavigationStartingEvent = std::function<void(TObject* Sender, TNavigationStartingEventArgs& Args)>;
using TNavigationCompletedEvent =
    std::function<void(TObject* Sender, bool IsSuccess, std::int32_t WebErrorStatus, std::uint64_t NavigationId)>;
using THistoryChangedEvent = std::function<void(TObject* Sender)>;
using TNewWindowRequestedEvent = std::function<void(TObject* Sender, TNewWindowRequestedEventArgs& Args)>;
using TPermissionRequestedEvent = std::function<void(TObject* Sender, TPermissionRequestedEventArgs& Args)>;
using TProcessFailedEvent = std::function<void(TObject* Sender, std::int32_t ProcessFailedKind)>;
using TScriptDialogOpeningEvent = std::function<void(TObject* Sender, TScriptDialogOpeningEventArgs& Args)>;
using TSourceChangedEvent = std::function<void(TObject* Sender, bool IsNewDocument)>;
using TWebMessageReceivedEvent = std::function<void(TObject* Sender, TWebMessageReceivedEventArgs& Args)>;
using TWebResourceRequestedEvent = std::function<void(TObject* Sender, TWebResourceRequestedEventArgs& Args)>;
using TZoomFactorChangedEvent = std::function<void(TObject* Sender, double AZoomFactor)>;

// Host control of one browser: creates environment, controller and page asynchronously, forwards
// the runtime's events and offers navigation, scripts, capture and the page's settings. Lives on the
// main thread; every completion and event arrives there.
// On Linux: a Chromium page driven over the DevTools protocol (webview/); the name is Windows'.
class TCustomEdgeBrowser_ {
public:
    enum class TBrowserControlState : std::uint8_t { None = 0, Creating = 1, Created = 2, Failed = 3 };
    enum class TPreviewFormat { PNG = 0, JPEG = 1 };

    TCustomEdgeBrowser_();
    virtual ~TCustomEdgeBrowser_();
    TCustomEdgeBrowser_(const TCustomEdgeBrowser_&) = delete;
    TCustomEdgeBrowser_& operator=(const TCustomEdgeBrowser_&) = delete;

    // The window the control sits on (not owned); none means an off-screen browser.
    virtual void SetParent(IBrowserParentWindow* parent) { FParent = parent; }
    IBrowserParentWindow* Parent() const { return FParent; }

    virtual void CreateWebView();
    // Starts the browser of a window ahead, warm but with no window, so that the next CreateWebView
    // only asks it for its window. Does nothing for an off-screen browser or one already there.
    void PrepareBrowser();
    virtual void CloseWebView();
    virtual void CloseBrowserProcess();
    virtual bool Navigate(const std::string& AUrl);
    virtual bool NavigateToString(const std::string& AHTMLContent);
    virtual void ReinitializeWebView();
    virtual void ReinitializeWebViewWithNewBrowser();

    void AddWebResourceRequestedFilter(const std::string& URI, kv::platform::TWebResourceContext ResourceContext);
    void RemoveWebResourceRequestedFilter(const std::string& URI, kv::platform::TWebResourceContext ResourceContext);
    void ExecuteScript(const std::string& JavaScript);
    void CapturePreview(const std::string& AFilename, TPreviewFormat PreviewFormat);
    void CapturePreview(kv::base::TStream& Stream, TPreviewFormat PreviewFormat);
    void GoBack();
    void GoForward();
    void Refresh();
    void Stop();
    void SubscribeToCDPEvent(const std::string& CDPEventName);

    std::string GetBrowserExecutableFolder() const;
    void SetBrowserExecutableFolder(const std::string& folder);
    std::string GetUserDataFolder() const;
    void SetUserDataFolder(const std::string& folder);

    // Window notifications
    virtual void Resize();
    virtual void SetFocus();
    virtual void DoEnter();
    virtual void DoExit();
    // The class library's visibility of the control.
    bool ControlVisible() const { return FControlVisible; }
    void SetControlVisible(bool visible);

    // Properties
    const std::string& AdditionalBrowserArguments_() const { return FAdditionalBrowserArguments; }
    void SetAdditionalBrowserArguments_(const std::string& value) { FAdditionalBrowserArguments = value; }
    // The caption of the browser's window from its start until its page names itself ("Kalvora",
    // the program window's caption before a project is shown); taken when the browser starts.
    const std::string& WindowTitle() const { return FWindowTitle; }
    void SetWindowTitle(const std::string& value) { FWindowTitle = value; }
    TBrowserControlState BrowserControlState() const { return FState; }
    std::string BrowserVersionInfo();
    std::uint32_t BrowserProcessID() const;
    kv::platform::TWebView* DefaultInterface() const { return FWebView; }
    kv::platform::TWebViewController* ControllerInterface() const { return FController.get(); }
    kv::platform::TWebViewEnvironment* EnvironmentInterface() const { return FEnvironment.get(); }
    kv::platform::TWebViewSettings* SettingsInterface() const { return FSettings; }
    bool CanGoBack() const;
    bool CanGoForward() const;
    bool ContainsFullScreenElement() const;
    std::string DocumentTitle() const;
    HRESULT LastErrorCode() const { return FLastErrorCode; }
    void SetLastErrorCode(HRESULT value) { RecordResult(value); }
    std::string LocationURL() const;
    double SizeRatio() const { return FSizeRatio; }
    void SetSizeRatio(double value);
    bool WebViewCreated() const { return FEnvironment && FController && FWebView && FSettings; }
    double ZoomFactor() const;
    void SetZoomFactor(double value);
    // The origin whose requests and messages the program serves ("https://host").
    const std::string& AppOrigin() const { return FAppOrigin; }
    void SetAppOrigin(const std::string& origin) { FAppOrigin = origin; }
    // Outside origins this browser may open ("https://host[:port]", "https://*.domain"): the sign-in
    // window's provider pages. None by default; takes effect when the web view is next created.
    const std::vector<std::string>& AllowedOutsideOrigins() const { return FAllowedOutsideOrigins; }
    void SetAllowedOutsideOrigins(std::vector<std::string> origins) { FAllowedOutsideOrigins = std::move(origins); }

    bool BuiltInErrorPageEnabled() const;
    void SetBuiltInErrorPageEnabled(bool value);
    bool DefaultContextMenusEnabled() const;
    void SetDefaultContextMenusEnabled(bool value);
    bool DefaultScriptDialogsEnabled() const;
    void SetDefaultScriptDialogsEnabled(bool value);
    bool DevToolsEnabled() const;
    void SetDevToolsEnabled(bool value);
    bool ScriptEnabled() const;
    void SetScriptEnabled(bool value);
    bool StatusBarEnabled() const;
    void SetStatusBarEnabled(bool value);
    bool WebMessageEnabled() const;
    void SetWebMessageEnabled(bool value);
    bool ZoomControlEnabled() const;
    void SetZoomControlEnabled(bool value);

    // Events
    TWebViewStatusEvent OnCapturePreviewCompleted;
    TContainsFullScreenElementChangedEvent OnContainsFullScreenElementChanged;
    TContentLoadingEvent OnContentLoading;
    TWebViewStatusEvent OnCreateWebViewCompleted;
    TDevToolsProtocolEventReceivedEvent OnDevToolsProtocolEventReceived;
    TDocumentTitleChangedEvent OnDocumentTitleChanged;
    TExecuteScriptEvent OnExecuteScript;
    TNavigationStartingEvent OnFrameNavigationStarting;
    TNavigationCompletedEvent OnFrameNavigationCompleted;
    THistoryChangedEvent OnHistoryChanged;
    TNavigationStartingEvent OnNavigationStarting;
    TNavigationCompletedEvent OnNavigationCompleted;
    TNewWindowRequestedEvent OnNewWindowRequested;
    TPermissionRequestedEvent OnPermissionRequested;
    TProcessFailedEvent OnProcessFailed;
    TScriptDialogOpeningEvent OnScriptDialogOpening;
    TSourceChangedEvent OnSourceChanged;
    TWebMessageReceivedEvent OnWebMessageReceived;
    TWebResourceRequestedEvent OnWebResourceRequested;
    TNotifyEvent OnWindowCloseRequested;
    TZoomFactorChangedEvent OnZoomFactorChanged;

protected:
    // Stores hr as LastErrorCode; true for a success code.
    bool RecordResult(HRESULT hr);
    void BeginWebViewCreation();
    void EnvironmentCreationCompleted(HRESULT AResult, std::shared_ptr<kv::platform::TWebViewEnvironment> environment);
    void CreateCoreWebView2ControllerCompleted(HRESULT AResult,
                                               std::shared_ptr<kv::platform::TWebViewController> controller);
    bool OffScreen() const { return !FParent || FParent->OffScreen(); }
    // The class library's visibility alone, without telling the page.
    void SetControlVisibleOnly(bool visible) { FControlVisible = visible; }
    // True while a focus notice that came from the page is passed on.
    bool FWebViewFocus = false;
    std::string FLastURL;

private:
    void SubscribeEvents();
    void UnsubscribeEvents();
    void SettingsRequired() const;

    IBrowserParentWindow* FParent = nullptr;
    bool FControlVisible = true;
    TBrowserControlState FState = TBrowserControlState::None;
    std::shared_ptr<kv::platform::TWebViewEnvironment> FEnvironment;
    // The environment of the latest creation; until it is answered, nothing else holds it.
    std::weak_ptr<kv::platform::TWebViewEnvironment> FEnvironmentInCreation;
    // The prepared browser has not answered yet: a creation asked for meanwhile waits for it.
    bool FPreparing = false;
    // Counts the creations begun; a completion of an earlier one is not this one's.
    std::uint64_t FCreation = 0;
    // A window asked of the prepared browser that has not come within its time: the creation goes
    // on with a browser of its own.
    std::unique_ptr<kv::base::TMyTimer32> FWindowRequestWatch;
    void WindowRequestOverdue(std::uint64_t creation);
    std::shared_ptr<kv::platform::TWebViewController> FController;
    kv::platform::TWebView* FWebView = nullptr;
    kv::platform::TWebViewSettings* FSettings = nullptr;
    double FSizeRatio = 1.0;
    HRESULT FLastErrorCode = 0;
    mutable std::mutex FLastErrorLock;
    std::string FAppOrigin;
    std::vector<std::string> FAllowedOutsideOrigins;
    // One token per subscribed runtime event, in the order they are subscribed.
    enum TEventSlot {
        evNavigationStarting, evNavigationCompleted, evSourceChanged, evHistoryChanged, evContentLoading,
        evDocumentTitleChanged, evNewWindowRequested, evFrameNavigationStarting, evFrameNavigationCompleted,
        evWebResourceRequested, evScriptDialogOpening, evPermissionRequested, evProcessFailed, evWebMessageReceived,
        evContainsFullScreenElementChanged, evWindowCloseRequested, evZoomFactorChanged, evMoveFocusRequested,
        evAcceleratorKeyPressed, evGotFocus, evLostFocus, evCount
    };
    kv::platform::TEventToken FTokens[evCount] = {};
    std::map<std::string, kv::platform::TEventToken> FDevToolsTokens;
    std::string FAdditionalBrowserArguments;
    std::string FWindowTitle = kDefaultWindowTitle;
    // Completions of the runtime check this before they touch the control.
    std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};

}  // namespace kv::host
