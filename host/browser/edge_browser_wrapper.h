#pragma once

// The browser wrapper over Chromium; the layer it opens is described in browser.h.

#include "host/browser/await.h"
#include "host/browser/custom_edge_browser.h"

#include "base/stream.h"
#include "base/string_list.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kv::host {

class TLocalFilesVirtualHostNameToFolderMapping;
class TWebView2Profile;

// Browser options; member n is bit n of the set.
enum TEdgeBrowserOption : std::uint16_t {
    eboBuiltInErrorPageEnabled, eboDefaultContextMenusEnabled, eboDefaultScriptDialogsEnabled, eboDevToolsEnabled,
    eboHostObjectsAllowed, eboScriptEnabled, eboStatusBarEnabled, eboWebMessageEnabled, eboZoomControlEnabled,
    eboBrowserAcceleratorKeysEnabled, eboGeneralAutofillEnabled, eboPasswordAutosaveEnabled, eboAllowOpenNewWindow,
    eboAllowExternalDrop, eboIsSwipeNavigationEnabled
};
using TEdgeBrowserOptions = std::uint16_t;
constexpr TEdgeBrowserOptions EdgeOption(TEdgeBrowserOption option) { return static_cast<TEdgeBrowserOptions>(1u << option); }
constexpr bool HasOption(TEdgeBrowserOptions options, TEdgeBrowserOption option) { return options & EdgeOption(option); }
// Every option but autofill, password saving and external drop.
inline constexpr TEdgeBrowserOptions DefaultEdgeBrowserOptions = 0x53FF;

enum class TEdgeREADYSTATE {
    edgeREADYSTATE_UNINITIALIZED, edgeREADYSTATE_LOADING, edgeREADYSTATE_LOADED, edgeREADYSTATE_INTERACTIVE,
    edgeREADYSTATE_COMPLETE
};
enum class TSupportedJSEvents { jse_click, jse_mousedown, jse_mouseup, jse_mousemove, jse_keydown, jse_keyup, jse_keypress };
enum class TEdgeNavigateType { navURL, navString };
enum class TEdgePreviewFormat { PNG, JPEG, PDF };
enum class TEdgeFavIconFormat { faviconPNG, faviconJPEG };

// One registered page-event listener.
struct TJavaScriptElementEvent {
    TSupportedJSEvents Event;
    std::string EventName;
    std::string ElementNames;
};

class TEdgeBrowserWrapper;
using TEdgeWrapperNotifyEvent = std::function<void(TObject* Sender)>;
using TEdgeWrapperFrameCreatedEvent = std::function<void(TObject* Sender, const std::string& Name)>;
using TEdgeWrapperProcessFailedEvent =
    std::function<void(TObject* Sender, std::int32_t ProcessFailedKind, const std::string& ProcessFailedKindText)>;
using TEdgeWrapperOnJavaScriptElementEvent =
    std::function<void(TObject* Sender, const std::string& EventName, const std::string& Element,
                       const std::string& ElementId, const std::string& ElementName, int X, int Y,
                       const std::string& EventAttributsAsJSON)>;
using TEdgeOnBeforeNavigateURLStringEvent =
    std::function<void(TObject* Sender, std::string& URLOrString, TEdgeNavigateType NavigateType, bool& Cancel)>;
using TWebBrowserBeforeNavigate2 =
    std::function<void(TObject* ASender, void* pDisp, std::string& URL, std::string& Flags, std::string& TargetFrameName,
                       std::string& PostData, std::string& Headers, bool& Cancel)>;
using TWebBrowserNewWindow2 = std::function<void(TObject* ASender, void*& ppDisp, bool& Cancel)>;
using TWebBrowserNavigateComplete2 = std::function<void(TObject* ASender, void* pDisp, std::string& URL)>;
using TWebBrowserDocumentComplete = std::function<void(TObject* ASender, void* pDisp, std::string& URL)>;
using TWebBrowserGetExternalEvent = std::function<HRESULT(void*& ppDispatch)>;
using TWebBrowserScriptErrorEvent =
    std::function<void(TObject* Sender, const std::string& ErrorLine, const std::string& ErrorCharacter,
                       const std::string& ErrorCode, const std::string& ErrorMessage, const std::string& ErrorUrl,
                       bool& ContinueScript, bool& Showdialog)>;
// One request of a page, answered by the window: a status with content and header lines, or Cancel.
using TEdgeWrapperWebRequest =
    std::function<void(TObject* Sender, bool& Cancel, const std::string& RequestURI, const std::string& RequestMethod,
                       const kv::platform::THttpHeaders& RequestHeaders, kv::base::TStream* RequestContent,
                       std::unique_ptr<kv::base::TStream>& DeliverThisContent, std::string& DeliverThisHeaders,
                       std::int32_t& DeliverThisErrorCode, std::string& DeliverThisErrorText)>;

// The browser component of every browser window: a private profile folder per instance, options
// applied to the page's settings, its own copy of every event (most delivered later on the main
// thread), request interception through OnWebRequest, scripts with and without waiting, page
// access by element id, DevTools calls, and the runtime check EdgeExists. Operations report
// failures as false or empty results; the control's LastErrorCode tells why.
// On Linux: the program's component over a Chromium page driven by DevTools; the Windows name stays.
class TEdgeBrowserWrapper : public TCustomEdgeBrowser_ {
public:
    enum class TEdgeHTTPMethod { httpPOST, httpGET };
    enum class TEdgeVirtualHostNameAccessKind { edgVACCESS_KIND_DENY, edgVACCESS_KIND_ALLOW, edgVACCESS_KIND_DENY_CORS };
    // How long the waiting operations wait for the browser.
    static constexpr std::uint32_t ScriptTimeoutMs = 60000;
    static constexpr std::uint32_t CreationTimeoutMs = 30000;

    TEdgeBrowserWrapper();
    ~TEdgeBrowserWrapper() override;

    // ---- construction, creation, settings ----
    void CreateWebView() override;
    void CloseWebView() override;
    void CloseBrowserProcess() override;
    void ReinitializeWebView() override;

    TEdgeBrowserOptions EdgeBrowserOptions() const { return FEdgeBrowserOptions; }
    void SetEdgeBrowserOptions(TEdgeBrowserOptions options);
    const std::string& UserAgent() const { return FUserAgent; }
    void SetUserAgent(const std::string& userAgent);
    double Zoom() const { return FZoom; }
    void SetZoom(double zoom);
    TColor DefaultBackgroundColor() const { return FDefaultBackgroundColor; }
    void SetDefaultBackgroundColor(TColor color);
    bool UserDataFolderAutoDrop() const { return FUserDataFolderAutoDrop; }
    void SetUserDataFolderAutoDrop(bool value) { FUserDataFolderAutoDrop = value; }
    bool SetDefaultWebResourceRequestedFilterToAll() const { return FSetDefaultWebResourceRequestedFilterToAll; }
    void SetSetDefaultWebResourceRequestedFilterToAll(bool value) { FSetDefaultWebResourceRequestedFilterToAll = value; }
    const std::string& _UserDataFolder() const { return F_UserDataFolder; }
    void Set_UserDataFolder(const std::string& folder);
    const std::string& _BrowserExecutableFolder() const { return F_BrowserExecutableFolder; }
    void Set_BrowserExecutableFolder(const std::string& folder);
    TEdgeREADYSTATE ReadyState() const { return FReadyState; }
    bool Busy() const;
    bool Completed() const { return FReadyState == TEdgeREADYSTATE::edgeREADYSTATE_COMPLETE; }
    bool WebViewEmpty() const { return FWebViewEmpty; }
    bool WebViewCreateFailed() const { return FWebViewCreateFailed; }
    HRESULT WebViewCreateErrorCode() const { return FWebViewCreateErrorCode; }
    // The browser started, but its window was closed before its first page was there: the user's
    // close, no failure of the browser.
    bool WindowClosedInItsStart() const {
        return FWebViewCreateFailed && FWebViewCreateErrorCode == kv::platform::E_ABORT;
    }
    bool WebViewCreateWebViewCompleted() const { return FCreateWebViewCompletedCalled; }
    bool AllSynchron() const { return FAllSynchron; }
    void SetAllSynchron(bool value) { FAllSynchron = value; }
    const std::string& CurrentEdgeBrowserVersion() const { return FCurrentEdgeBrowserVersion; }
    // After an EdgeExists that failed although a usable browser is installed: why it did not start,
    // in words for the user. Empty when it started or when no usable browser is there.
    const std::string& BrowserStartFailure() const { return FBrowserStartFailure; }
    const std::string& EdgeCachePath() const { return FEdgeCachePath; }
    TLocalFilesVirtualHostNameToFolderMapping& LocalFilesVirtualHostNameToFolderMapping() { return *FLocalFilesVirtualHostNameToFolderMapping; }
    TWebView2Profile* WebView2Profile() const { return FWebView2Profile.get(); }
    // True while a script call of the wrapper is in progress.
    bool ExecuteScriptRuns = false;

    // ---- events (Part of the window's interface) ----
    TWebViewStatusEvent OnCreateWebViewCompleted;
    TWebResourceRequestedEvent OnWebResourceRequested;
    TContentLoadingEvent OnContentLoading;
    TNavigationStartingEvent OnNavigationStarting;
    TNavigationCompletedEvent OnNavigationCompleted;
    TNavigationCompletedEvent OnFrameNavigationCompleted;
    TNavigationStartingEvent OnFrameNavigationStarting;
    TNewWindowRequestedEvent OnNewWindowRequested;
    TEdgeWrapperNotifyEvent OnDOMContentLoaded;
    TEdgeWrapperNotifyEvent OnBeforeCreateWebView;
    TWebBrowserNewWindow2 OnWebBrowserNewWindow2;
    TWebBrowserDocumentComplete OnWebBrowserDocumentComplete;
    TWebBrowserScriptErrorEvent OnWebBrowserScriptErrorEvent;
    TWebBrowserGetExternalEvent OnWebBrowserGetExternalEvent;
    TWebBrowserNavigateComplete2 OnWebBrowserNavigateComplete2;
    TWebBrowserBeforeNavigate2 OnWebBrowserBeforeNavigate2;
    TWebMessageReceivedEvent OnWebMessageReceived;
    TEdgeWrapperFrameCreatedEvent OnFrameCreated;
    TEdgeWrapperProcessFailedEvent OnProcessFailed;
    TEdgeWrapperOnJavaScriptElementEvent OnJavaScriptElementEvent;
    TDocumentTitleChangedEvent OnDocumentTitleChanged;
    TExecuteScriptEvent OnExecuteScript;
    TSourceChangedEvent OnSourceChanged;
    TDevToolsProtocolEventReceivedEvent OnDevToolsProtocolEventReceived;
    TEdgeOnBeforeNavigateURLStringEvent OnBeforeNavigateURLString;
    // Writing a handler turns the browser's own script dialogs off.
    void SetOnScriptDialogOpening(TScriptDialogOpeningEvent handler);
    const TScriptDialogOpeningEvent& OnScriptDialogOpening() const { return FOnScriptDialogOpening; }
    // Writing the handler registers (or removes) the request filter at once when the page exists.
    void SetOnWebRequest(TEdgeWrapperWebRequest handler);
    const TEdgeWrapperWebRequest& OnWebRequest() const { return FOnWebRequest; }

    // ---- navigation and DevTools calls ----
    bool Navigate(const std::string& AUrl) override;
    bool NavigateToString(const std::string& AHTMLContent) override;
    bool NavigateToString(const std::string& AHTMLContent, bool ClearVirtualDomainsCache, bool MapToVirtualDomains);
    bool Navigate(kv::base::TStream& AStream);
    bool LoadFromFile(const std::string& FileName) { return Navigate(FileName); }
    bool LoadFromString(const std::string& S) { return NavigateToString(S, true, true); }
    bool LoadFromStream(kv::base::TStream& Stream);
    // The request navigation takes the stream over.
    bool NavigateWithWebResourceRequest(const std::string& ActionURL, TEdgeHTTPMethod Method,
                                        std::unique_ptr<kv::base::TStream> POSTData, const std::string& Headers);
    bool NavigateWithWebResourceRequest(const std::string& ActionURL, TEdgeHTTPMethod Method,
                                        const kv::base::TStringList& POSTDataKeyValuePairs, const std::string& Headers);
    bool NavigateWithWebResourceRequest(const std::string& ActionURL, TEdgeHTTPMethod Method,
                                        const std::string& POSTData, const std::string& Headers);
    void Refresh(bool IgnoreCache);
    bool ClearControlsCache();
    bool ClearControlsCookies();
    void ClearAuthenticationCache();
    void SetIgnoreCertificateErrors(bool Ignore);
    bool Offline() const { return FOffline; }
    void SetOffline(bool value);
    bool SetVirtualHostNameToFolderMapping(const std::string& hostName, const std::string& localFolderPath,
                                           TEdgeVirtualHostNameAccessKind accessKind);
    bool ClearVirtualHostNameToFolderMapping(const std::string& hostName);
    bool OpenDevToolsWindow();
    bool OpenTaskManagerWindow();
    bool WebViewIsSuspended();
    bool WebViewTrySuspend();
    bool WebViewResumeFromSuspended();

    // ---- printing to PDF and capture ----
    // Print settings with landscape orientation and backgrounds; a page size the page sets with CSS
    // wins. Empty without a created web view.
    std::optional<kv::platform::TPrintSettings> CreatePrintSettings();
    // Prints the page into a file and waits (at most ScriptTimeoutMs); null settings use the
    // browser's defaults. True when the file was written.
    bool PrintToPdf(const std::string& ResultFilePath, const kv::platform::TPrintSettings* printSettings);
    // The same, reporting through Event (Sender, success, file name) later on the main thread;
    // true as soon as the print was started. A null Event waits as above.
    using TPdfFileCreatedEvent = std::function<void(TObject* Sender, bool isSuccessful, const std::string& FileName)>;
    bool PrintToPdf(const TPdfFileCreatedEvent& Event, const std::string& ResultFilePath,
                    const kv::platform::TPrintSettings* printSettings);
    // Prints into Stream from its start and waits; a memory stream is emptied first.
    bool PrintToPdfStream(kv::base::TStream& Stream, const kv::platform::TPrintSettings* printSettings);
    // Opens the print dialog of the page; does not wait for it.
    bool ShowPrintUI(bool BrowserDialog);
    void Print() { ShowPrintUI(true); }
    // An image of the page (PNG or JPEG) into a stream from its start, waiting; PDF throws
    // "PDF not supported here.".
    bool CapturePreviewASync(kv::base::TStream& Stream, TEdgePreviewFormat PreviewFormat);
    // An image of the page into a file made anew, waiting; PDF prints the page into the file with
    // CreatePrintSettings.
    bool CapturePreviewASync(const std::string& AFilename, TEdgePreviewFormat PreviewFormat);
    // The page's icon in the format asked for, waiting; null without one.
    std::unique_ptr<kv::base::TMemoryStream> GetFavIcon(TEdgeFavIconFormat Format);
    // The address of the page's icon; empty without one or without a created web view.
    std::string FavIconURI();

    // ---- scripts and page access ----
    bool ExecuteScriptNoRes(const std::string& JavaScript);
    std::string ExecuteScript(const std::string& JavaScript, bool AsText);
    std::string ExecuteScriptAsync(const std::string& JavaScript, bool AsText) { return ExecuteScript(JavaScript, AsText); }
    void ExecuteScript(const std::string& JavaScript, const TExecuteScriptEvent& Event);
    std::string ExecuteScriptWithResult(const std::string& JavaScript, bool AsText);
    void ExecuteScriptSync(const std::string& JavaScript);
    std::string GetSource();
    std::unique_ptr<kv::base::TStringList> GetSourceList();
    std::string GetBodyText();
    std::unique_ptr<kv::base::TStringList> GetBodyTextList();
    std::string SaveToString(bool RemoveVirtualHostNames);
    void SaveToFile(const std::string& FileName, bool RemoveVirtualHostNames);
    std::string GetElementByIdValue(const std::string& TagId, const std::string& TagAttrib, bool InnerHTMLAllowed);
    bool SetElementByIdValue(const std::string& TagId, const std::string& TagAttrib, const std::string& Value);
    void ScrollToTop(bool Synchron);
    void ScrollToBottom(bool Synchron);
    void ScrollTo(int X, int Y, bool Synchron);
    void SelectAll();
    void Copy2Clipboard();
    bool AddJavaScriptElementEvent(TSupportedJSEvents Event, const std::string& Elements);
    bool RemoveJavaScriptElementEvent(TSupportedJSEvents Event, const std::string& Elements);
    bool ClearALLJavaScriptElementEvents();
    static std::string GetJavaScriptEventAsText(TSupportedJSEvents Event);
    const std::vector<TJavaScriptElementEvent>& JavaScriptElementEvents() const { return FJavaScriptElementEvents; }
    const std::string& AddScriptToExecuteOnDocumentCreated() const { return FAddScriptToExecuteOnDocumentCreated; }
    void SetAddScriptToExecuteOnDocumentCreated(const std::string& script);
    bool PostWebMessageAsJson(const std::string& webMessageAsJson);
    bool PostWebMessageAsText(const std::string& webMessageAsText);

    // ---- runtime check ----
    bool EdgeExists();
    void Initialize() { EdgeExists(); }
    void WaitForWebViewCreated(bool WebViewMustBeVisible);
    HRESULT CompareBrowserVersions(const std::string& Version1, const std::string& Version2, int& AResult);
    // Tells the user, once per process, which package the browser needs: a box with the program's
    // title as its caption and the heading above the text. Replaceable for tests.
    // Returns whether the user ticked "Nicht mehr anzeigen / Do not show again".
    std::function<bool(const std::string& Heading, const std::string& Text)> OnShowRuntimeMissingNotice;

    // ---- focus and visibility ----
    void SetFocus() override;
    void SetFocusNoVCLFocus();
    void BringToFront();
    void DoEnter() override;
    void DoExit() override;
    bool Visible() const { return FVisible; }
    void SetVisible(bool value);
    void SyncControllerVisible(bool Show);
    // The window manager minimised the program window or showed it again (its watch calls these): the
    // page is hidden and suspended, or shown and resumed; the window already is in that state.
    void DoApplicationMinimize();
    void DoApplicationRestore();

protected:
    virtual void ShowRuntimeMissingNotice();
    void ApplySettings();
    void InstallJavaScriptElementEvents();

private:
    void ResetWebViewState();
    void CreateWebViewCompleted(HRESULT AResult);
    void HandleWebResourceRequested(kv::platform::TWebResourceRequestedArgs& args);
    void HandleNavigationStarting(TNavigationStartingEventArgs& args, bool frame);
    void HandleNavigationCompleted(bool IsSuccess, std::int32_t WebErrorStatus, std::uint64_t NavigationId);
    void HandleWebMessageReceived(TWebMessageReceivedEventArgs& args);
    bool HandleJavaScriptElementEvent(const std::string& messageAsJson);
    void UpdateRequestFilter(bool forceAdd);
    // Registers the document script in view in place of the one registered before.
    void RegisterDocumentScript(kv::platform::TWebView& view);
    bool CallDevToolsProtocolMethod(const std::string& method, const std::string& parametersAsJson);
    void Later(std::function<void()> proc);
    bool PrintToBytes(const kv::platform::TPrintSettings* printSettings, std::string& bytes);
    bool CaptureToBytes(TEdgePreviewFormat PreviewFormat, std::string& bytes);
    // Starts a browser call that hands back bytes and waits for them (at most ScriptTimeoutMs);
    // false when the start failed, the time ran out or the browser reported a failure.
    bool WaitForBytes(const std::function<HRESULT(kv::platform::TWebView::TBytesCompleted)>& start, std::string& bytes);

    double FZoom = 1.0;
    TEdgeBrowserOptions FEdgeBrowserOptions = DefaultEdgeBrowserOptions;
    TEdgeWrapperWebRequest FOnWebRequest;
    TScriptDialogOpeningEvent FOnScriptDialogOpening;
    bool FUserDataFolderAutoDrop = true;
    TEdgeREADYSTATE FReadyState = TEdgeREADYSTATE::edgeREADYSTATE_UNINITIALIZED;
    std::string F_BrowserExecutableFolder;
    std::string F_UserDataFolder;
    std::string FAddScriptToExecuteOnDocumentCreated;
    std::string FAddScriptToExecuteOnDocumentCreatedId;
    // Counts the registrations of the document script, so that one replaced before the browser
    // had named it is taken back once it is named.
    unsigned FDocumentScriptRegistrations = 0;
    TColor FDefaultBackgroundColor = clWhite;
    std::string FUserAgent = "EdgeDefaultUserAgent";
    bool FVisible = true;
    bool FWebViewEmpty = true;
    bool FAddWebResourceRequestedFilterAdded = false;
    bool FSetDefaultWebResourceRequestedFilterToAll = true;
    bool FCreateWebViewCompletedCalled = false;
    bool FWebViewCreateFailed = false;
    HRESULT FWebViewCreateErrorCode = 0;
    std::string FEdgeCachePath;
    bool FAllSynchron = false;
    bool FOffline = false;
    std::string FCurrentEdgeBrowserVersion;
    std::string FBrowserStartFailure;
    std::unique_ptr<TWebView2Profile> FWebView2Profile;
    std::unique_ptr<TLocalFilesVirtualHostNameToFolderMapping> FLocalFilesVirtualHostNameToFolderMapping;
    kv::platform::TEventToken FDOMContentLoadedToken = 0;
    kv::platform::TEventToken FFrameCreatedToken = 0;
    std::string FLastNavigateToString;
    std::string FLastNavigateURL;
    // Started navigations: URI and navigation id.
    std::vector<std::pair<std::string, std::uint64_t>> ToNavigateURLs;
    std::vector<TJavaScriptElementEvent> FJavaScriptElementEvents;
    bool FDestroying = false;
    // Deferred events check this before they touch the wrapper.
    std::shared_ptr<bool> FWrapperAlive = std::make_shared<bool>(true);
};

// The command-line arguments that begin with "--disable-" (exact case), joined by one blank: the
// browser switches a user may add to the program's command line.
std::string DisableArgumentsOf(const std::vector<std::string>& arguments);
// Those of the program's own command line: what every wrapper starts with.
std::string ProgramDisableArguments();

// Starts, before the toolkit runs, the browser that the next wrapper made will ask for with these
// additional switches and the default caption: its profile folder, the program's origin. The
// wrapper's environment takes it over when it asks for exactly that browser
// (webview/browser_prestart.h); false when it could not be started.
bool PrestartNextBrowser(const std::string& additionalArguments);
// Ends the browser started ahead while no wrapper has taken it over yet; nothing otherwise.
void EndPrestartedBrowser();
// The text of a script result: a JSON string's content, a number's digits, "true", "false",
// "null"; empty for objects and arrays; the JSON text itself when it cannot be parsed.
std::string ScriptResultAsText(const std::string& resultAsJson);
// The kind of process failure as text ("BROWSER_PROCESS_EXITED", ..., "UNKNOWN 12").
std::string ProcessFailedKindText(std::int32_t kind);

}  // namespace kv::host
