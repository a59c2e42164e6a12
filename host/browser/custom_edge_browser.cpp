// The browser control over the Chromium page: creation, settings, events and the page's life cycle.
#include "host/browser/custom_edge_browser.h"

#include "host/browser/ui_origin.h"

#include <fstream>

namespace kv::host {

namespace pf = kv::platform;

namespace {

// Reaches the prepared browser and the directly started one alike, because both take their options
// from WindowEnvironmentOptions. The two differ in the window-on-request option that
// PrepareBrowser adds.
constexpr const char* kPageLanguage = "de-DE";
// How long a window asked of a prepared browser may take to come: far beyond a loaded machine's
// seconds, so that only a request that cannot come runs into it.
constexpr std::uint32_t kWindowRequestLimitMs = 20000;

// Per-control folders live outside the instances, as process-wide maps from control to folder.
struct TFolderMaps {
    // Guards both maps. Lookup and Store take it themselves and it is not recursive, so code that
    // already holds it, such as the end of the destructor, has to work on the maps directly.
    std::mutex Lock;
    // Keyed by the control's address. The destructor erases the entry; otherwise a later control
    // allocated at the same address would inherit the folder of the dead one.
    std::map<const TCustomEdgeBrowser_*, std::string> BrowserExecutableFolders;
    std::map<const TCustomEdgeBrowser_*, std::string> UserDataFolders;
};

// Built on the first call, which the language makes thread-safe, so it does not depend on the
// order in which the program's other statics are initialised.
TFolderMaps& FolderMaps() {
    static TFolderMaps maps;
    return maps;
}

// A control without an entry yields an empty string. find is used rather than operator[], so
// asking for a folder does not add one, and the result is a copy that stays valid after the lock
// is released.
std::string Lookup(std::map<const TCustomEdgeBrowser_*, std::string>& map, const TCustomEdgeBrowser_* control) {
    std::lock_guard guard(FolderMaps().Lock);
    auto it = map.find(control);
    return it == map.end() ? std::string() : it->second;
}

// Replaces an earlier value. An empty folder is stored as an entry, but Lookup reports it just
// like a missing one.
void Store(std::map<const TCustomEdgeBrowser_*, std::string>& map, const TCustomEdgeBrowser_* control,
           const std::string& value) {
    std::lock_guard guard(FolderMaps().Lock);
    map[control] = value;
}

// The cast keeps UTF-8 bytes out of the blanks: where char is signed, the byte 0xC3 that begins
// "Ü" is -61 and would count as less than a space.
bool IsBlankOrControl(char c) { return static_cast<unsigned char>(c) <= ' '; }

}  // namespace

TCustomEdgeBrowser_::TCustomEdgeBrowser_() : FAppOrigin(UIOrigin) {}

// The flag goes down before anything is closed. Pending callbacks hold it weakly and test both
// that it still exists and that it is true; the value covers answers arriving while this
// destructor runs, the expired pointer those arriving after it.
TCustomEdgeBrowser_::~TCustomEdgeBrowser_() {
    *FAlive = false;
    CloseWebView();
    if (FEnvironment) FEnvironment->CloseBrowser(0);
    // A browser still starting (prepared, or a creation not yet answered) is held by its creation
    // alone and would outlive the program.
    if (auto starting = FEnvironmentInCreation.lock()) starting->Abandon();
    std::lock_guard guard(FolderMaps().Lock);
    FolderMaps().BrowserExecutableFolders.erase(this);
    FolderMaps().UserDataFolders.erase(this);
}

// Successes are recorded as well, so FLastErrorCode describes the latest recorded call and not the
// latest failure. Navigate, for example, reports its outcome here and not in its return value.
bool TCustomEdgeBrowser_::RecordResult(HRESULT hr) {
    std::lock_guard guard(FLastErrorLock);
    FLastErrorCode = hr;
    return pf::Succeeded(hr);
}

std::string TCustomEdgeBrowser_::GetBrowserExecutableFolder() const {
    return Lookup(FolderMaps().BrowserExecutableFolders, this);
}
// Read when an environment is requested or an installed version is looked up. A browser already
// running or prepared keeps the folder it was started with.
void TCustomEdgeBrowser_::SetBrowserExecutableFolder(const std::string& folder) {
    Store(FolderMaps().BrowserExecutableFolders, this, folder);
}
std::string TCustomEdgeBrowser_::GetUserDataFolder() const { return Lookup(FolderMaps().UserDataFolders, this); }
void TCustomEdgeBrowser_::SetUserDataFolder(const std::string& folder) {
    Store(FolderMaps().UserDataFolders, this, folder);
}

// ---- creation ----

TCoreWebView2EnvironmentOptions WindowEnvironmentOptions(const std::string& additionalArguments,
                                                         const std::string& windowTitle) {
    TCoreWebView2EnvironmentOptions options(additionalArguments, kPageLanguage, MinimumBrowserVersion, false);
    options.Set_WindowTitle(windowTitle);
    return options;
}

// Does nothing while a page exists or is on its way. The Failed state passes the test, so a failed
// creation can be tried again.
void TCustomEdgeBrowser_::CreateWebView() {
    if (FWebView || FState == TBrowserControlState::Creating) return;
    // Set before the work begins: BeginWebViewCreation may return at once to wait for a prepared
    // browser, and the answer to PrepareBrowser resumes the creation when it finds this state.
    FState = TBrowserControlState::Creating;
    BeginWebViewCreation();
}

// Starts the browser process ahead of the page, to be kept in FEnvironment until
// BeginWebViewCreation asks it for a window. It has to come before the first creation: any state
// but None, an existing environment or a preparation under way makes it return. Off-screen windows
// are left out because they use the windowless browser.
void TCustomEdgeBrowser_::PrepareBrowser() {
    if (OffScreen() || FEnvironment || FPreparing || FState != TBrowserControlState::None) return;
    auto options = std::make_unique<TCoreWebView2EnvironmentOptions>(
        WindowEnvironmentOptions(FAdditionalBrowserArguments, FWindowTitle));
    // BeginWebViewCreation tests this same option to tell a prepared browser, which can be asked
    // for a window, from one that was started together with its window.
    options->Set_WindowOnRequest(true);
    std::weak_ptr<bool> alive = FAlive;
    // Raised before the loader is called, so that an answer given within the call would lower it
    // and not be overwritten afterwards.
    FPreparing = true;
    HRESULT hr = LoaderCreateEnvironmentWithOptions(
        GetBrowserExecutableFolder(), GetUserDataFolder(), options.get(), false, FAppOrigin, FAllowedOutsideOrigins,
        [this, alive](HRESULT result, std::shared_ptr<pf::TWebViewEnvironment> environment) {
            auto token = alive.lock();
            if (!token || !*token) return;
            // Lowered before the creation is resumed, because BeginWebViewCreation returns early
            // as long as it is set.
            FPreparing = false;
            if (pf::Succeeded(result) && !FEnvironment) FEnvironment = environment;
            // A creation asked for meanwhile goes on with it (or, failed, with a browser of its own).
            if (FState == TBrowserControlState::Creating && !FWebView) BeginWebViewCreation();
        },
        &FEnvironmentInCreation);
    // The request was refused outright. Left raised, the flag would make each later
    // BeginWebViewCreation return and wait for an answer.
    if (pf::Failed(hr)) FPreparing = false;
}

// Takes one of three roads after dropping the old page: wait for a preparation under way, ask a
// running prepared browser for a window, or end the old browser and start a new one. The last two
// meet in EnvironmentCreationCompleted, which asks for the controller.
void TCustomEdgeBrowser_::BeginWebViewCreation() {
    CloseWebView();
    if (FPreparing) return;  // goes on when the prepared browser has answered
    // Numbers the creations so that late answers can be told apart. If a window request made as
    // number 4 runs over its limit, WindowRequestOverdue raises the number to 5 and the restart to
    // 6; a controller that still arrives for 4 no longer matches and is dropped.
    const std::uint64_t creation = ++FCreation;
    // A prepared browser only makes the window, placed and titled as this creation asks.
    if (FEnvironment && FEnvironment->Options().WindowOnRequest && FEnvironment->BrowserRunning() &&
        FEnvironment->RequestAppWindow(FAdditionalBrowserArguments, FWindowTitle)) {
        // A new page starts out covering the whole client area, so a ratio given to SetSizeRatio
        // before the creation does not carry over to it.
        FSizeRatio = 1.0;
        FWebViewFocus = false;
        // One timer serves all window requests. Setting its handler anew for each request gives it
        // the number of the creation it now watches.
        if (!FWindowRequestWatch) FWindowRequestWatch = std::make_unique<kv::base::TMyTimer32>();
        std::weak_ptr<bool> alive = FAlive;
        FWindowRequestWatch->SetOnTimer([this, alive, creation](kv::base::TMyTimer32& timer) {
            // Makes the watch fire once per request; the next request enables it again.
            timer.SetEnabled(false);
            if (auto token = alive.lock(); token && *token) WindowRequestOverdue(creation);
        });
        FWindowRequestWatch->SetInterval(kWindowRequestLimitMs);
        // Armed before the controller is asked for, because the controller's answer disarms it.
        // The other way round, an answer given within the call would leave the timer running.
        FWindowRequestWatch->SetEnabled(true);
        // The environment already exists, so the step that a new browser's answer would trigger is
        // taken directly.
        EnvironmentCreationCompleted(pf::S_OK, FEnvironment);
        return;
    }
    // A new browser takes over the profile folder; the old one must have quit first, or the new one
    // would hand itself over to it.
    if (FEnvironment) {
        // Also reached with a prepared browser that has ended or has declined the window request,
        // not just when an ordinary browser is replaced.
        FEnvironment->CloseBrowser(2000);
        FEnvironment.reset();
    }
    FSizeRatio = 1.0;
    FWebViewFocus = false;
    // The pages speak German; the browser's own parts of them (date fields, number inputs, the
    // language it announces) follow, whatever language the desktop session runs in.
    auto options = std::make_unique<TCoreWebView2EnvironmentOptions>(
        WindowEnvironmentOptions(FAdditionalBrowserArguments, FWindowTitle));
    std::weak_ptr<bool> alive = FAlive;
    // The last argument lets the control reach an environment that is still starting. The
    // destructor uses it to abandon a start whose answer has not come yet.
    HRESULT hr = LoaderCreateEnvironmentWithOptions(
        GetBrowserExecutableFolder(), GetUserDataFolder(), options.get(), OffScreen(), FAppOrigin, FAllowedOutsideOrigins,
        [this, alive](HRESULT result, std::shared_ptr<pf::TWebViewEnvironment> environment) {
            if (auto token = alive.lock(); token && *token) EnvironmentCreationCompleted(result, environment);
        },
        &FEnvironmentInCreation);
    if (pf::Failed(hr) && OnCreateWebViewCompleted) {
        FState = TBrowserControlState::Failed;
        OnCreateWebViewCompleted(this, hr);
    }
}

// Ends the wait for a window that a prepared browser was asked for. It changes nothing when a
// newer creation has begun, when the control is no longer creating, or when the page has arrived
// after all.
void TCustomEdgeBrowser_::WindowRequestOverdue(std::uint64_t creation) {
    if (creation != FCreation || FState != TBrowserControlState::Creating || FWebView) return;
    // The prepared browser did not make the window (it ended meanwhile, or the request started a
    // browser of its own): it goes, and this creation starts the window's browser as without it.
    // What the closing still answers for the request is no longer this creation's.
    ++FCreation;
    // Dropping the environment is what sends BeginWebViewCreation down the road of a new browser;
    // with it still in place the same browser could be asked again. The 0 grants no time to quit,
    // as this creation has already waited for the whole limit.
    if (FEnvironment) {
        FEnvironment->CloseBrowser(0);
        FEnvironment.reset();
    }
    BeginWebViewCreation();
}

// Second stage of a creation, entered from the loader's answer or directly for a prepared browser.
// It keeps the environment and asks it for the controller, whose answer leads to
// CreateCoreWebView2ControllerCompleted.
void TCustomEdgeBrowser_::EnvironmentCreationCompleted(HRESULT AResult,
                                                       std::shared_ptr<pf::TWebViewEnvironment> environment) {
    if (pf::Failed(AResult)) {
        if (OnCreateWebViewCompleted) {
            FState = TBrowserControlState::Failed;
            OnCreateWebViewCompleted(this, AResult);
        }
        return;
    }
    FEnvironment = environment;
    std::weak_ptr<bool> alive = FAlive;
    const std::uint64_t creation = FCreation;
    HRESULT hr = FEnvironment->CreateController(
        [this, alive, creation](HRESULT result, std::shared_ptr<pf::TWebViewController> controller) {
            auto token = alive.lock();
            if (!token || !*token || creation != FCreation) return;
            // Any answer to the current creation ends the watch, a failure too: it is reported by
            // the next call and must not also start a second browser when the time runs out.
            if (FWindowRequestWatch) FWindowRequestWatch->SetEnabled(false);
            CreateCoreWebView2ControllerCompleted(result, controller);
        });
    if (pf::Failed(hr)) {
        FState = TBrowserControlState::Failed;
        if (OnCreateWebViewCompleted) OnCreateWebViewCompleted(this, hr);
    }
}

// Last stage of a creation: takes over controller, page and settings, hooks up the events, tells
// the owner, then sizes the page and loads the remembered address. A failure goes to
// OnCreateWebViewCompleted if that is set and is thrown as EEdgeError if not.
void TCustomEdgeBrowser_::CreateCoreWebView2ControllerCompleted(HRESULT AResult,
                                                                std::shared_ptr<pf::TWebViewController> controller) {
    if (pf::Failed(AResult) || !controller) {
        FState = TBrowserControlState::Failed;
        // A missing controller can come with a success code. It is recorded as E_FAIL, so that the
        // handler or the exception does not report success.
        RecordResult(pf::Failed(AResult) ? AResult : pf::E_FAIL);
        if (OnCreateWebViewCompleted)
            OnCreateWebViewCompleted(this, FLastErrorCode);
        else
            throw EEdgeError(SEdgeCreateFailed, FLastErrorCode);
        return;
    }
    FController = controller;
    FWebView = controller->CoreWebView2();
    FSettings = &FWebView->Settings();
    FState = TBrowserControlState::Created;
    // Subscribed before the completion is raised: the handler may already navigate and pump
    // messages, and the page's first events must not be lost.
    SubscribeEvents();
    if (OnCreateWebViewCompleted) OnCreateWebViewCompleted(this, AResult);
    // The handler may have closed the page again.
    if (!FWebView || !FController) return;
    // Resize calls made before the controller existed had no effect, so the page gets its first
    // bounds here.
    Resize();
    // Holds the address asked for before the page existed, or the one ReinitializeWebView took
    // from the old page. A Navigate made inside the completion handler goes straight to the page
    // and leaves FLastURL alone, so a remembered address is loaded after it.
    if (!FLastURL.empty()) Navigate(FLastURL);
}

// Forwards the events of page and controller to the control's own handlers. Each handler is looked
// up when its event is raised, so it may be assigned or replaced after the creation. The lambdas
// hold a bare this, without the alive flag, and rely on UnsubscribeEvents running before the
// control goes: an event added here needs its removal there.
void TCustomEdgeBrowser_::SubscribeEvents() {
    auto& view = *FWebView;
    FTokens[evNavigationStarting] = view.NavigationStarting.Add([this](pf::TNavigationStartingArgs& args) {
        if (!OnNavigationStarting) return;
        // The wrapper lives on the stack for the length of the handler's call, so a handler must
        // not keep a reference to it. The same holds for the other events that build an eventArgs.
        TNavigationStartingEventArgs eventArgs(args);
        OnNavigationStarting(this, eventArgs);
    });
    FTokens[evNavigationCompleted] = view.NavigationCompleted.Add([this](const pf::TNavigationCompletedArgs& args) {
        if (OnNavigationCompleted)
            OnNavigationCompleted(this, args.IsSuccess, static_cast<std::int32_t>(args.WebErrorStatus), args.NavigationId);
    });
    FTokens[evSourceChanged] = view.SourceChanged.Add([this](bool isNewDocument) {
        if (OnSourceChanged) OnSourceChanged(this, isNewDocument);
    });
    FTokens[evHistoryChanged] = view.HistoryChanged.Add([this] {
        if (OnHistoryChanged) OnHistoryChanged(this);
    });
    FTokens[evContentLoading] = view.ContentLoading.Add([this](const pf::TContentLoadingArgs& args) {
        if (OnContentLoading) OnContentLoading(this, args.IsErrorPage, args.NavigationId);
    });
    FTokens[evDocumentTitleChanged] = view.DocumentTitleChanged.Add([this] {
        // The event brings no title, so the current one is read from the page.
        if (OnDocumentTitleChanged) OnDocumentTitleChanged(this, DocumentTitle());
    });
    FTokens[evNewWindowRequested] = view.NewWindowRequested.Add([this](pf::TNewWindowRequestedArgs& args) {
        if (!OnNewWindowRequested) return;
        TNewWindowRequestedEventArgs eventArgs(args);
        OnNewWindowRequested(this, eventArgs);
    });
    FTokens[evFrameNavigationStarting] = view.FrameNavigationStarting.Add([this](pf::TNavigationStartingArgs& args) {
        if (!OnFrameNavigationStarting) return;
        TNavigationStartingEventArgs eventArgs(args);
        OnFrameNavigationStarting(this, eventArgs);
    });
    FTokens[evFrameNavigationCompleted] =
        view.FrameNavigationCompleted.Add([this](const pf::TNavigationCompletedArgs& args) {
            if (OnFrameNavigationCompleted)
                OnFrameNavigationCompleted(this, args.IsSuccess, static_cast<std::int32_t>(args.WebErrorStatus),
                                           args.NavigationId);
        });
    FTokens[evWebResourceRequested] = view.WebResourceRequested.Add([this](pf::TWebResourceRequestedArgs& args) {
        if (!OnWebResourceRequested) return;
        TWebResourceRequestedEventArgs eventArgs(args);
        OnWebResourceRequested(this, eventArgs);
    });
    FTokens[evScriptDialogOpening] = view.ScriptDialogOpening.Add([this](pf::TScriptDialogOpeningArgs& args) {
        if (!OnScriptDialogOpening) return;
        TScriptDialogOpeningEventArgs eventArgs(args);
        OnScriptDialogOpening(this, eventArgs);
    });
    FTokens[evProcessFailed] = view.ProcessFailed.Add([this](pf::TProcessFailedKind kind) {
        if (OnProcessFailed) OnProcessFailed(this, static_cast<std::int32_t>(kind));
    });
    FTokens[evWebMessageReceived] = view.WebMessageReceived.Add([this](const pf::TWebMessageReceivedArgs& args) {
        if (!OnWebMessageReceived) return;
        TWebMessageReceivedEventArgs eventArgs(args);
        OnWebMessageReceived(this, eventArgs);
    });
    FTokens[evContainsFullScreenElementChanged] = view.ContainsFullScreenElementChanged.Add([this] {
        if (OnContainsFullScreenElementChanged) OnContainsFullScreenElementChanged(this, ContainsFullScreenElement());
    });
    FTokens[evWindowCloseRequested] = view.WindowCloseRequested.Add([this] {
        if (OnWindowCloseRequested) OnWindowCloseRequested(this);
    });
    // The events from here on belong to the controller and not to the page. UnsubscribeEvents is
    // divided in the same way.
    auto& controller = *FController;
    FTokens[evZoomFactorChanged] = controller.ZoomFactorChanged.Add([this](double) {
        if (OnZoomFactorChanged) OnZoomFactorChanged(this, ZoomFactor());
    });
    FTokens[evMoveFocusRequested] = controller.MoveFocusRequested.Add([](int) {
        // The control has no child controls of its own to pass the focus to.
    });
    FTokens[evGotFocus] = controller.GotFocus.Add([this] {
        // The page already has the focus here. The flag stops DoEnter from moving the focus into
        // it once more, which it does when the control is entered from outside.
        FWebViewFocus = true;
        DoEnter();
        FWebViewFocus = false;
    });
    FTokens[evLostFocus] = controller.LostFocus.Add([this] { DoExit(); });
}

// May run with nothing open, as it does at the start of a first creation: both tests fail and only
// the stored tokens are reset.
void TCustomEdgeBrowser_::UnsubscribeEvents() {
    if (FWebView) {
        auto& view = *FWebView;
        view.NavigationStarting.Remove(FTokens[evNavigationStarting]);
        view.NavigationCompleted.Remove(FTokens[evNavigationCompleted]);
        view.SourceChanged.Remove(FTokens[evSourceChanged]);
        view.HistoryChanged.Remove(FTokens[evHistoryChanged]);
        view.ContentLoading.Remove(FTokens[evContentLoading]);
        view.DocumentTitleChanged.Remove(FTokens[evDocumentTitleChanged]);
        view.NewWindowRequested.Remove(FTokens[evNewWindowRequested]);
        view.FrameNavigationStarting.Remove(FTokens[evFrameNavigationStarting]);
        view.FrameNavigationCompleted.Remove(FTokens[evFrameNavigationCompleted]);
        view.WebResourceRequested.Remove(FTokens[evWebResourceRequested]);
        view.ScriptDialogOpening.Remove(FTokens[evScriptDialogOpening]);
        view.ProcessFailed.Remove(FTokens[evProcessFailed]);
        view.WebMessageReceived.Remove(FTokens[evWebMessageReceived]);
        view.WindowCloseRequested.Remove(FTokens[evWindowCloseRequested]);
        view.ContainsFullScreenElementChanged.Remove(FTokens[evContainsFullScreenElementChanged]);
        // SubscribeEvents does not renew these subscriptions, so after a new creation the owner
        // has to call SubscribeToCDPEvent again.
        for (auto& [name, token] : FDevToolsTokens) view.RemoveDevToolsProtocolEventHandler(name, token);
    }
    FDevToolsTokens.clear();
    if (FController) {
        FController->ZoomFactorChanged.Remove(FTokens[evZoomFactorChanged]);
        FController->MoveFocusRequested.Remove(FTokens[evMoveFocusRequested]);
        FController->GotFocus.Remove(FTokens[evGotFocus]);
        FController->LostFocus.Remove(FTokens[evLostFocus]);
    }
    for (auto& token : FTokens) token = 0;
}

// The handlers come off first, because removing them needs the page and the controller, and so
// that closing raises no events in the owner. The environment and FState stay as they are; a
// following creation may go on using the browser.
void TCustomEdgeBrowser_::CloseWebView() {
    UnsubscribeEvents();
    FWebView = nullptr;
    if (FController) {
        FController->Close();
        FController.reset();
    }
    // The settings object belongs to the page; it is not read again until the next creation.
    FSettings = nullptr;
}

void TCustomEdgeBrowser_::CloseBrowserProcess() {
    CloseWebView();
    // The browser is asked to quit and given 2000 ms to do so; only what is left then is ended. Its
    // own quitting removes what it made outside its profile (its socket folder), which ending it
    // midway leaves behind. Asked of the environment, not of the web view: a wrapper closes its web
    // view first, and a browser prepared for a window has none.
    if (FEnvironment && FEnvironment->BrowserRunning()) FEnvironment->CloseBrowser(2000);
    FEnvironment.reset();
    // Back to None, so that PrepareBrowser is possible again and the next Navigate starts a
    // creation by itself.
    FState = TBrowserControlState::None;
}

// ---- navigation ----

bool TCustomEdgeBrowser_::Navigate(const std::string& AUrl) {
    // With a page the request goes straight to it, and the outcome is found in FLastErrorCode; the
    // return value is false on both roads.
    if (FWebView) {
        RecordResult(FWebView->Navigate(AUrl));
        return false;
    }
    // Starts a creation from None only. While one is running, or after one has failed, the address
    // is just remembered for the next page.
    if (FState == TBrowserControlState::None) CreateWebView();
    // The trimming serves the test alone. For "  " the forward search stops at the end and the
    // backward one at the beginning, so first < last is false and an earlier address is kept.
    // Otherwise AUrl is stored with its blanks.
    auto first = std::find_if_not(AUrl.begin(), AUrl.end(), IsBlankOrControl);
    auto last = std::find_if_not(AUrl.rbegin(), AUrl.rend(), IsBlankOrControl).base();
    if (first < last) FLastURL = AUrl;
    return false;
}

bool TCustomEdgeBrowser_::NavigateToString(const std::string& AHTMLContent) {
    // Unlike Navigate, this neither starts a creation nor remembers anything: without a page the
    // content is dropped.
    if (FWebView) RecordResult(FWebView->NavigateToString(AHTMLContent));
    return false;
}

void TCustomEdgeBrowser_::ReinitializeWebView() {
    // The page's current address replaces the remembered one, so the new page opens where the old
    // one was. For about:blank LocationURL is empty and nothing is loaded afterwards.
    if (FWebView) FLastURL = LocationURL();
    BeginWebViewCreation();
}

void TCustomEdgeBrowser_::ReinitializeWebViewWithNewBrowser() {
    // This clears page and environment, so a new browser is started. ReinitializeWebView then
    // finds no page to ask for its address, and the new page opens at FLastURL as last stored.
    CloseBrowserProcess();
    ReinitializeWebView();
}

// ---- operations ----

void TCustomEdgeBrowser_::AddWebResourceRequestedFilter(const std::string& URI, pf::TWebResourceContext ResourceContext) {
    if (FWebView) RecordResult(FWebView->AddWebResourceRequestedFilter(URI, ResourceContext));
}

void TCustomEdgeBrowser_::RemoveWebResourceRequestedFilter(const std::string& URI,
                                                           pf::TWebResourceContext ResourceContext) {
    if (FWebView) RecordResult(FWebView->RemoveWebResourceRequestedFilter(URI, ResourceContext));
}

void TCustomEdgeBrowser_::ExecuteScript(const std::string& JavaScript) {
    if (!FWebView) return;
    std::weak_ptr<bool> alive = FAlive;
    RecordResult(FWebView->ExecuteScript(JavaScript, [this, alive](HRESULT hr, const std::string& json) {
        // The script's answer may come after the control has gone, so the flag is tested before
        // any member is touched.
        if (auto token = alive.lock(); token && *token && OnExecuteScript) OnExecuteScript(this, hr, json);
    }));
}

void TCustomEdgeBrowser_::CapturePreview(const std::string& AFilename, TPreviewFormat PreviewFormat) {
    if (!FWebView) return;
    // Shared with the callback, which keeps the file open until the picture arrives. Opening
    // empties an existing file at once, before the capture has succeeded. If it cannot be opened,
    // no capture starts and no completion is raised.
    auto file = std::make_shared<std::ofstream>(AFilename, std::ios::binary | std::ios::trunc);
    if (!*file) return;
    std::weak_ptr<bool> alive = FAlive;
    RecordResult(FWebView->CapturePreview(
        static_cast<pf::TCapturePreviewFormat>(PreviewFormat), [this, alive, file](HRESULT hr, const std::string& bytes) {
            // Written before the flag is tested: the file does not depend on the control and is
            // finished even if the control has gone meanwhile.
            file->write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            file->close();
            if (auto token = alive.lock(); token && *token && OnCapturePreviewCompleted) OnCapturePreviewCompleted(this, hr);
        }));
}

void TCustomEdgeBrowser_::CapturePreview(kv::base::TStream& Stream, TPreviewFormat PreviewFormat) {
    if (!FWebView) return;
    Stream.SetPosition(0);
    std::weak_ptr<bool> alive = FAlive;
    // The stream is held by reference, so the caller must keep it alive until
    // OnCapturePreviewCompleted or until the control is destroyed. For that reason the flag is
    // tested before the write here, unlike in the file version.
    RecordResult(FWebView->CapturePreview(
        static_cast<pf::TCapturePreviewFormat>(PreviewFormat), [this, alive, &Stream](HRESULT hr, const std::string& bytes) {
            auto token = alive.lock();
            if (!token || !*token) return;
            Stream.WriteBytes(bytes);
            if (OnCapturePreviewCompleted) OnCapturePreviewCompleted(this, hr);
        }));
}

void TCustomEdgeBrowser_::GoBack() {
    if (FWebView) RecordResult(FWebView->GoBack());
}
void TCustomEdgeBrowser_::GoForward() {
    if (FWebView) RecordResult(FWebView->GoForward());
}
void TCustomEdgeBrowser_::Refresh() {
    if (FWebView) RecordResult(FWebView->Reload());
}
void TCustomEdgeBrowser_::Stop() {
    if (FWebView) RecordResult(FWebView->Stop());
}

void TCustomEdgeBrowser_::SubscribeToCDPEvent(const std::string& CDPEventName) {
    if (!FWebView) return;
    // An empty name is recorded as E_INVALIDARG and subscribes nothing.
    if (!RecordResult(CDPEventName.empty() ? pf::E_INVALIDARG : pf::S_OK)) return;
    auto known = FDevToolsTokens.find(CDPEventName);
    // A repeated subscription replaces the earlier one; otherwise the handler would run twice for
    // each event and the first token would be lost.
    if (known != FDevToolsTokens.end()) FWebView->RemoveDevToolsProtocolEventHandler(CDPEventName, known->second);
    FDevToolsTokens[CDPEventName] = FWebView->AddDevToolsProtocolEventHandler(
        CDPEventName, [this, CDPEventName](const std::string& parametersAsJson) {
            if (OnDevToolsProtocolEventReceived) OnDevToolsProtocolEventReceived(this, CDPEventName, parametersAsJson);
        });
    RecordResult(pf::S_OK);
}

// ---- window notifications ----

void TCustomEdgeBrowser_::Resize() {
    if (!FController) return;
    // Without a parent window the page gets a fixed area of 800 by 600.
    pf::TRect client = FParent ? FParent->ClientRect() : pf::TRect{0, 0, 800, 600};
    pf::TRect bounds = client;
    // The ratio scales width and height while the left and top edges stay. With Left 10, Right 810
    // and a ratio of 0.5 the new right edge is 800 * 0.5 + 10 = 410.
    bounds.Right = static_cast<int>((client.Right - client.Left) * FSizeRatio + client.Left);
    bounds.Bottom = static_cast<int>((client.Bottom - client.Top) * FSizeRatio + client.Top);
    // The bounds are in the window's coordinates, while a visible browser is placed on the screen.
    // The origin is refreshed on each call because the window may have moved.
    if (FParent) FController->SetParentWindowOrigin(FParent->ClientOriginOnScreen());
    RecordResult(FController->SetBounds(bounds));
}

void TCustomEdgeBrowser_::SetFocus() {
    if (FController) RecordResult(FController->MoveFocus(0));
}

void TCustomEdgeBrowser_::DoEnter() {
    if (!FWebViewFocus && FController) RecordResult(FController->MoveFocus(0));
}

void TCustomEdgeBrowser_::DoExit() {}

void TCustomEdgeBrowser_::SetControlVisible(bool visible) {
    FControlVisible = visible;
    if (FController && FController->IsVisible() != visible) RecordResult(FController->SetIsVisible(visible));
}

// ---- properties ----

std::string TCustomEdgeBrowser_::BrowserVersionInfo() {
    std::string version;
    // With a page the running browser is asked; without one the loader looks for an available
    // version, so this also works before any creation.
    if (FEnvironment && FWebView) {
        version = FEnvironment->BrowserVersionString();
        RecordResult(version.empty() ? pf::E_FAIL : pf::S_OK);
    } else {
        RecordResult(LoaderGetAvailableBrowserVersionString(GetBrowserExecutableFolder(), OffScreen(), version));
    }
    // Both branches have just recorded a result, so the code tested here is the one of this query.
    return pf::Succeeded(FLastErrorCode) ? version : std::string();
}

std::uint32_t TCustomEdgeBrowser_::BrowserProcessID() const {
    return FWebView ? static_cast<std::uint32_t>(FWebView->BrowserProcessId()) : 0;
}

bool TCustomEdgeBrowser_::CanGoBack() const { return FWebView && FWebView->CanGoBack(); }
bool TCustomEdgeBrowser_::CanGoForward() const { return FWebView && FWebView->CanGoForward(); }
bool TCustomEdgeBrowser_::ContainsFullScreenElement() const { return FWebView && FWebView->ContainsFullScreenElement(); }
std::string TCustomEdgeBrowser_::DocumentTitle() const { return FWebView ? FWebView->DocumentTitle() : std::string(); }

std::string TCustomEdgeBrowser_::LocationURL() const {
    if (!FWebView) return std::string();
    std::string source = FWebView->Source();
    std::string lower = source;
    // Lower-cased for the comparison alone; the address is returned as the page gave it. The inner
    // cast is needed because tolower is undefined for negative values other than EOF.
    for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower == "about:blank" ? std::string() : source;
}

void TCustomEdgeBrowser_::SetSizeRatio(double value) {
    FSizeRatio = value;
    Resize();
}

// 0.0 means that there is no controller; it is not a zoom level.
double TCustomEdgeBrowser_::ZoomFactor() const { return FController ? FController->ZoomFactor() : 0.0; }

void TCustomEdgeBrowser_::SetZoomFactor(double value) {
    if (FController) RecordResult(FController->SetZoomFactor(value));
}

// Settings exist only together with a page, so touching one earlier throws instead of being
// ignored. OnCreateWebViewCompleted is the earliest place to set them after a successful creation,
// as FSettings is filled before it is raised.
void TCustomEdgeBrowser_::SettingsRequired() const {
    if (!FSettings) throw EEdgeError(SEdgeNotInitialized, pf::E_FAIL);
}

// Defines the getter and the setter of one setting. Both throw through SettingsRequired when there
// is no page, and the setter records success, which replaces an earlier error in FLastErrorCode.
#define KV_EDGE_SETTING(Property, Getter, Setter)                                  \
    bool TCustomEdgeBrowser_::Property() const {                                   \
        SettingsRequired();                                                        \
        return FSettings->Getter();                                                \
    }                                                                              \
    void TCustomEdgeBrowser_::Set##Property(bool value) {                          \
        SettingsRequired();                                                        \
        FSettings->Setter(value);                                                  \
        RecordResult(pf::S_OK);                                                    \
    }

// This line, for example, yields BuiltInErrorPageEnabled() and SetBuiltInErrorPageEnabled(bool),
// which pass to the two settings functions named after it.
KV_EDGE_SETTING(BuiltInErrorPageEnabled, IsBuiltInErrorPageEnabled, SetIsBuiltInErrorPageEnabled)
KV_EDGE_SETTING(DefaultContextMenusEnabled, AreDefaultContextMenusEnabled, SetAreDefaultContextMenusEnabled)
KV_EDGE_SETTING(DefaultScriptDialogsEnabled, AreDefaultScriptDialogsEnabled, SetAreDefaultScriptDialogsEnabled)
KV_EDGE_SETTING(DevToolsEnabled, AreDevToolsEnabled, SetAreDevToolsEnabled)
KV_EDGE_SETTING(ScriptEnabled, IsScriptEnabled, SetIsScriptEnabled)
KV_EDGE_SETTING(StatusBarEnabled, IsStatusBarEnabled, SetIsStatusBarEnabled)
KV_EDGE_SETTING(WebMessageEnabled, IsWebMessageEnabled, SetIsWebMessageEnabled)
KV_EDGE_SETTING(ZoomControlEnabled, IsZoomControlEnabled, SetIsZoomControlEnabled)

#undef KV_EDGE_SETTING

}  // namespace kv::host
