// The browser wrapper the program's windows use: its creation, options and deferred work.
#include "host/browser/edge_browser_wrapper.h"

#include "host/browser/local_files_virtual_host_mapping.h"
#include "host/browser/ui_origin.h"
#include "host/browser/webview2_profile.h"

#include "base/event_loop.h"
#include "webview/browser_prestart.h"
#include "webview/user_data_folder.h"

#include <fstream>
#include <unistd.h>

namespace kv::host {

namespace pf = kv::platform;

namespace {

// Splits on the NUL that ends each argument in /proc/self/cmdline, so an argument with blanks
// stays whole and an empty one is kept. When the file cannot be read, the list stays empty, and
// the check before erase matters, since erasing from an empty vector is undefined.
std::vector<std::string> ProgramArguments() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::vector<std::string> arguments;
    for (std::string argument; std::getline(in, argument, '\0');) arguments.push_back(argument);
    if (!arguments.empty()) arguments.erase(arguments.begin());  // the program itself
    return arguments;
}

// Takes the name from the link to the running executable, not from the first argument, which the
// caller of a program may choose freely. Just the last extension goes: "viewer.bin" gives
// "viewer", "a.b.c" gives "a.b". An unreadable link or an empty stem gives "kv".
std::string ProgramNameWithoutExtension() {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec || exe.stem().empty() ? std::string("kv") : exe.stem().string();
}

}  // namespace

std::string ProgramDisableArguments() {
    return DisableArgumentsOf(ProgramArguments());
}

// The folder name must be put together exactly as in the constructor, from program name and
// browser number; the constructor draws the number with NextBrowserNumber, here it is just looked
// at. A change to one of the two places needs the same change in the other.
bool PrestartNextBrowser(const std::string& additionalArguments) {
    // The profile folder the next wrapper's constructor takes.
    const std::filesystem::path folder = kv::platform::UserDataFolders::Create(
        ProgramNameWithoutExtension() + std::to_string(PeekNextBrowserNumber()));
    if (folder.empty()) return false;
    return LoaderPrestartEnvironment({}, folder, WindowEnvironmentOptions(additionalArguments, kDefaultWindowTitle),
                                     UIOrigin);
}

void EndPrestartedBrowser() {
    kv::platform::BrowserPrestart::End();
}

std::string DisableArgumentsOf(const std::vector<std::string>& arguments) {
    std::string joined;
    for (const auto& argument : arguments) {
        // rfind with start position 0 can match at the very beginning alone, so this is a prefix
        // test. From "--disable-gpu", "page.html", "--disable-sync" the result is "--disable-gpu
        // --disable-sync"; "--Disable-gpu" would be dropped.
        if (argument.rfind("--disable-", 0) != 0) continue;
        if (!joined.empty()) joined += ' ';
        joined += argument;
    }
    return joined;
}

// The wrapper declares events with the same names as its base class, and these hide the base's.
// The qualified names assigned here are therefore the control's events, while the plain names
// inside the lambdas are the handlers the window has set. Leaving out the qualifier would make a
// lambda overwrite the window's event and call itself.
TEdgeBrowserWrapper::TEdgeBrowserWrapper() {
    ResetWebViewState();
    // The control's events lead to the wrapper, which passes them on to the window.
    TCustomEdgeBrowser_::OnContentLoading = [this](TObject* sender, bool isErrorPage, std::uint64_t id) {
        FReadyState = TEdgeREADYSTATE::edgeREADYSTATE_INTERACTIVE;
        if (!OnContentLoading) return;
        // With FAllSynchron the handler runs inside the control's event. Otherwise it is queued
        // and tested again when it runs, because the window may have cleared it in between;
        // calling an empty std::function throws.
        if (FAllSynchron) OnContentLoading(sender, isErrorPage, id);
        else Later([this, sender, isErrorPage, id] { if (OnContentLoading) OnContentLoading(sender, isErrorPage, id); });
    };
    TCustomEdgeBrowser_::OnDocumentTitleChanged = [this](TObject* sender, const std::string& title) {
        // The title is captured by value, as the reference may no longer be valid when the
        // deferred call runs.
        Later([this, sender, title] { if (OnDocumentTitleChanged) OnDocumentTitleChanged(sender, title); });
    };
    TCustomEdgeBrowser_::OnExecuteScript = [this](TObject* sender, HRESULT hr, const std::string& json) {
        Later([this, sender, hr, json] { if (OnExecuteScript) OnExecuteScript(sender, hr, json); });
    };
    TCustomEdgeBrowser_::OnCreateWebViewCompleted = [this](TObject*, HRESULT hr) { CreateWebViewCompleted(hr); };
    TCustomEdgeBrowser_::OnDevToolsProtocolEventReceived = [this](TObject* sender, const std::string& name,
                                                                  const std::string& json) {
        Later([this, sender, name, json] {
            if (OnDevToolsProtocolEventReceived) OnDevToolsProtocolEventReceived(sender, name, json);
        });
    };
    // Not deferred, because the answer goes back through args, which is passed by reference. A
    // handler of the window takes the place of HandleWebResourceRequested; the two do not both
    // run.
    TCustomEdgeBrowser_::OnWebResourceRequested = [this](TObject* sender, TWebResourceRequestedEventArgs& args) {
        if (OnWebResourceRequested) OnWebResourceRequested(sender, args);
        else HandleWebResourceRequested(args.ArgsInterface());
    };
    TCustomEdgeBrowser_::OnNavigationStarting = [this](TObject*, TNavigationStartingEventArgs& args) {
        HandleNavigationStarting(args, false);
    };
    TCustomEdgeBrowser_::OnFrameNavigationStarting = [this](TObject*, TNavigationStartingEventArgs& args) {
        HandleNavigationStarting(args, true);
    };
    TCustomEdgeBrowser_::OnNavigationCompleted = [this](TObject*, bool success, std::int32_t status, std::uint64_t id) {
        HandleNavigationCompleted(success, status, id);
    };
    TCustomEdgeBrowser_::OnFrameNavigationCompleted = [this](TObject* sender, bool success, std::int32_t status,
                                                             std::uint64_t id) {
        // Set for failed navigations too, so Busy() turns false whatever the outcome.
        FReadyState = TEdgeREADYSTATE::edgeREADYSTATE_COMPLETE;
        if (OnWebBrowserNavigateComplete2 && success) {
            std::string uri;
            // Finds the address that belongs to this navigation id and takes the entry out. With
            // ("a", 5) and ("b", 7) in the list, id 7 yields "b" and leaves ("a", 5). Without a
            // match uri stays empty and the event still fires. The break has to follow erase
            // directly, since erase invalidates the iterator.
            for (auto it = ToNavigateURLs.begin(); it != ToNavigateURLs.end(); ++it) {
                if (it->second != id) continue;
                uri = it->first;
                ToNavigateURLs.erase(it);
                break;
            }
            // The lambda is mutable because the event takes the address as a non-const reference;
            // a handler's change reaches just this captured copy.
            Later([this, uri]() mutable { if (OnWebBrowserNavigateComplete2) OnWebBrowserNavigateComplete2(this, nullptr, uri); });
        }
        Later([this, sender, success, status, id] {
            if (OnFrameNavigationCompleted) OnFrameNavigationCompleted(sender, success, status, id);
        });
    };
    TCustomEdgeBrowser_::OnNewWindowRequested = [this](TObject* sender, TNewWindowRequestedEventArgs& args) {
        // Without eboAllowOpenNewWindow the request is marked as handled before a handler sees it.
        // OnWebBrowserNewWindow2 gets that decision in cancel and can turn a permitted window into
        // a refused one; setting cancel back to false does not clear Handled. OnNewWindowRequested
        // runs last and sees the outcome in args.
        bool cancel = !HasOption(FEdgeBrowserOptions, eboAllowOpenNewWindow);
        if (cancel) args.ArgsInterface().Handled = true;
        if (OnWebBrowserNewWindow2) {
            void* disp = nullptr;
            OnWebBrowserNewWindow2(this, disp, cancel);
            if (cancel) args.ArgsInterface().Handled = true;
        }
        if (OnNewWindowRequested) OnNewWindowRequested(sender, args);
    };
    TCustomEdgeBrowser_::OnScriptDialogOpening = [this](TObject* sender, TScriptDialogOpeningEventArgs& args) {
        auto& dialog = args.ArgsInterface();
        if (OnWebBrowserScriptErrorEvent) {
            // Starts as true, so a handler that leaves it alone has the dialog accepted.
            // FOnScriptDialogOpening comes afterwards and may meet a dialog that was already
            // accepted.
            bool continueScript = true;
            bool showDialog = false;
            OnWebBrowserScriptErrorEvent(this, dialog.DefaultText, "", "0", dialog.Message, dialog.Uri, continueScript,
                                         showDialog);
            if (continueScript) dialog.Accept();
        }
        if (FOnScriptDialogOpening) FOnScriptDialogOpening(sender, args);
    };
    TCustomEdgeBrowser_::OnSourceChanged = [this](TObject* sender, bool isNewDocument) {
        Later([this, sender, isNewDocument] { if (OnSourceChanged) OnSourceChanged(sender, isNewDocument); });
    };
    TCustomEdgeBrowser_::OnWebMessageReceived = [this](TObject*, TWebMessageReceivedEventArgs& args) {
        HandleWebMessageReceived(args);
    };
    TCustomEdgeBrowser_::OnProcessFailed = [this](TObject* sender, std::int32_t kind) {
        Later([this, sender, kind] { if (OnProcessFailed) OnProcessFailed(sender, kind, ProcessFailedKindText(kind)); });
    };

    // A private profile folder per instance, inside the process's own 0700 folder.
    std::filesystem::path folder = kv::platform::UserDataFolders::Create(ProgramNameWithoutExtension() +
                                                                         std::to_string(NextBrowserNumber()));
    // An empty path means that no folder could be made; the control then keeps the folder setting
    // it had, and FEdgeCachePath stays empty. F_UserDataFolder is read back from the control
    // below, so it matches in both cases.
    if (!folder.empty()) {
        SetUserDataFolder(folder.string());
        FEdgeCachePath = folder.string();
    }
    F_UserDataFolder = GetUserDataFolder();
    SetAdditionalBrowserArguments_(ProgramDisableArguments());
    FLocalFilesVirtualHostNameToFolderMapping = std::make_unique<TLocalFilesVirtualHostNameToFolderMapping>(this);
}

TEdgeBrowserWrapper::~TEdgeBrowserWrapper() {
    // The order counts: once the alive flag is false, queued calls do nothing, even if messages
    // are processed while the browser closes. The mapping object, which was given this wrapper,
    // goes while the wrapper is still whole.
    FDestroying = true;
    *FWrapperAlive = false;
    FLocalFilesVirtualHostNameToFolderMapping.reset();
    ClearALLJavaScriptElementEvents();
    FReadyState = TEdgeREADYSTATE::edgeREADYSTATE_UNINITIALIZED;
    std::string folder = GetUserDataFolder();
    CloseBrowserProcess();
    // With auto-drop switched off the profile stays on disk for later use.
    if (!FUserDataFolderAutoDrop || folder.empty()) return;
    // The browser has ended, so its profile can go now; what cannot be deleted now is tried again
    // when the program ends.
    if (!kv::platform::UserDataFolders::Remove(folder)) AddFolderToDeleteAtExit(folder);
}

// Queues proc so that it runs after the current event. The queue holds a weak pointer and does not
// keep the wrapper's flag alive: lock() fails once the wrapper is gone, and the value false covers
// the time in which its destructor is still running. Since proc runs later, callers must capture
// arguments by value.
void TEdgeBrowserWrapper::Later(std::function<void()> proc) {
    std::weak_ptr<bool> alive = FWrapperAlive;
    Await([alive, proc = std::move(proc)] {
        if (auto token = alive.lock(); token && *token) proc();
    });
}

// Forgets the tokens and the script id without unregistering anything, so a live view must have
// its handlers removed first, as CloseWebView does. The text of the document script is kept and is
// registered again with the next view.
void TEdgeBrowserWrapper::ResetWebViewState() {
    FAddScriptToExecuteOnDocumentCreatedId.clear();
    FDOMContentLoadedToken = FFrameCreatedToken = 0;
    FAddWebResourceRequestedFilterAdded = false;
    FCreateWebViewCompletedCalled = false;
    FWebView2Profile.reset();
}

// A second call while a view exists or is being made does nothing, provided the interface is
// already there. The outcome arrives in CreateWebViewCompleted; the earlier error state is cleared
// first so that it cannot be taken for the new result.
void TEdgeBrowserWrapper::CreateWebView() {
    if ((BrowserControlState() == TBrowserControlState::Created ||
         BrowserControlState() == TBrowserControlState::Creating) && DefaultInterface())
        return;
    FCreateWebViewCompletedCalled = false;
    FWebViewCreateFailed = false;
    FWebViewCreateErrorCode = 0;
    // Runs before the control starts creation, so the handler can still change what creation
    // reads, such as folders and switches.
    if (OnBeforeCreateWebView) OnBeforeCreateWebView(this);
    FWebViewCreateFailed = false;
    TCustomEdgeBrowser_::CreateWebView();
}

void TEdgeBrowserWrapper::CreateWebViewCompleted(HRESULT AResult) {
    // A failure is kept in the flag and the error code, and the method returns before
    // OnCreateWebViewCompleted is queued. The completed flag is set here as well, so code that
    // polls WebViewCreateWebViewCompleted() sees an end in both outcomes.
    if (AResult != 0) {
        FWebViewCreateFailed = true;
        FWebViewCreateErrorCode = AResult;
        WebView2State = 2;
        FCreateWebViewCompletedCalled = true;
        return;
    }
    pf::TWebView* view = DefaultInterface();
    FWebView2Profile = std::make_unique<TWebView2Profile>(view);
    FWebViewCreateFailed = false;
    WebView2State = 1;
    ExecuteScriptRuns = false;
    FReadyState = TEdgeREADYSTATE::edgeREADYSTATE_LOADED;
    // Settings, request filter and document script come before the kept navigations further down.
    // A document script takes effect for documents created after its registration, so the first
    // page would otherwise load without it.
    ApplySettings();
    UpdateRequestFilter(false);
    if (!FAddScriptToExecuteOnDocumentCreated.empty()) RegisterDocumentScript(*view);
    FDOMContentLoadedToken = view->DOMContentLoaded.Add([this](std::uint64_t navigationId) {
        if (OnDOMContentLoaded) {
            if (FAllSynchron) OnDOMContentLoaded(this);
            else Later([this] { if (OnDOMContentLoaded) OnDOMContentLoaded(this); });
        }
        if (OnWebBrowserDocumentComplete) {
            // The current address is the fallback when no started navigation has this id. Entries
            // are just read here, not removed, and with several matches the last one wins.
            std::string uri = LocationURL();
            for (auto& entry : ToNavigateURLs)
                if (entry.second == navigationId) uri = entry.first;
            Later([this, uri]() mutable { if (OnWebBrowserDocumentComplete) OnWebBrowserDocumentComplete(this, nullptr, uri); });
        }
    });
    FFrameCreatedToken = view->FrameCreated.Add([this](const std::string& name) {
        Later([this, name] { if (OnFrameCreated) OnFrameCreated(this, name); });
    });
    // clNone leaves the browser's own background. The controller takes alpha first, then red,
    // green and blue.
    if (ControllerInterface() && FDefaultBackgroundColor != clNone) {
        auto color = ColorToCoreWebView2Color(FDefaultBackgroundColor);
        ControllerInterface()->SetDefaultBackgroundColor({color.A, color.R, color.G, color.B});
    }
    Later([this, AResult] { if (OnCreateWebViewCompleted) OnCreateWebViewCompleted(this, AResult); });
    auto& loop = kv::base::EventLoop();
    if (!FLastNavigateToString.empty()) {
        // Lets queued work run before the kept page loads, which can include the
        // OnCreateWebViewCompleted call queued above. Messages may be processed on the main thread
        // alone, hence the check.
        if (loop.IsMainThread()) loop.ProcessMessages();
        // The field is emptied before the call, so the same page is not loaded again by a later
        // creation. The explicit clear is needed because a moved-from string has no specified
        // content.
        std::string html = std::move(FLastNavigateToString);
        FLastNavigateToString.clear();
        NavigateToString(html, true, true);
    }
    // When both a string and an address were kept, the address is navigated to second.
    if (!FLastNavigateURL.empty()) {
        if (loop.IsMainThread()) loop.ProcessMessages();
        std::string url = std::move(FLastNavigateURL);
        FLastNavigateURL.clear();
        Navigate(url);
    }
    // Set last: whoever sees the flag after a success knows that the kept navigations have already
    // been handed on. While messages are processed above, it is still false.
    FCreateWebViewCompletedCalled = true;
}

void TEdgeBrowserWrapper::ApplySettings() {
    auto* settings = SettingsInterface();
    // Before the view exists nothing is applied. The setters have stored their values by then, and
    // CreateWebViewCompleted calls this method again to apply them.
    if (!settings || !WebViewCreated()) return;
    try {
        SetZoomFactor(FZoom);
        struct TFlag {
            TEdgeBrowserOption Option;
            bool (pf::TWebViewSettings::*Get)() const;
            void (pf::TWebViewSettings::*Set)(bool);
        };
        // Pairs each option with its getter and setter, so a further page setting needs just one
        // more row. Two options are absent on purpose of their kind: eboAllowOpenNewWindow is
        // tested when a window is requested, and eboAllowExternalDrop belongs to the controller
        // and is handled below the loop.
        static const TFlag kFlags[] = {
            {eboBuiltInErrorPageEnabled, &pf::TWebViewSettings::IsBuiltInErrorPageEnabled, &pf::TWebViewSettings::SetIsBuiltInErrorPageEnabled},
            {eboDefaultContextMenusEnabled, &pf::TWebViewSettings::AreDefaultContextMenusEnabled, &pf::TWebViewSettings::SetAreDefaultContextMenusEnabled},
            {eboDefaultScriptDialogsEnabled, &pf::TWebViewSettings::AreDefaultScriptDialogsEnabled, &pf::TWebViewSettings::SetAreDefaultScriptDialogsEnabled},
            {eboDevToolsEnabled, &pf::TWebViewSettings::AreDevToolsEnabled, &pf::TWebViewSettings::SetAreDevToolsEnabled},
            {eboHostObjectsAllowed, &pf::TWebViewSettings::AreHostObjectsAllowed, &pf::TWebViewSettings::SetAreHostObjectsAllowed},
            {eboScriptEnabled, &pf::TWebViewSettings::IsScriptEnabled, &pf::TWebViewSettings::SetIsScriptEnabled},
            {eboStatusBarEnabled, &pf::TWebViewSettings::IsStatusBarEnabled, &pf::TWebViewSettings::SetIsStatusBarEnabled},
            {eboWebMessageEnabled, &pf::TWebViewSettings::IsWebMessageEnabled, &pf::TWebViewSettings::SetIsWebMessageEnabled},
            {eboZoomControlEnabled, &pf::TWebViewSettings::IsZoomControlEnabled, &pf::TWebViewSettings::SetIsZoomControlEnabled},
            {eboBrowserAcceleratorKeysEnabled, &pf::TWebViewSettings::AreBrowserAcceleratorKeysEnabled, &pf::TWebViewSettings::SetAreBrowserAcceleratorKeysEnabled},
            {eboGeneralAutofillEnabled, &pf::TWebViewSettings::IsGeneralAutofillEnabled, &pf::TWebViewSettings::SetIsGeneralAutofillEnabled},
            {eboPasswordAutosaveEnabled, &pf::TWebViewSettings::IsPasswordAutosaveEnabled, &pf::TWebViewSettings::SetIsPasswordAutosaveEnabled},
            {eboIsSwipeNavigationEnabled, &pf::TWebViewSettings::IsSwipeNavigationEnabled, &pf::TWebViewSettings::SetIsSwipeNavigationEnabled},
        };
        for (const auto& flag : kFlags) {
            // For the default set 0x53FF, eboGeneralAutofillEnabled is bit 10, mask 0x400; the AND
            // gives 0, so autofill is switched off. eboZoomControlEnabled is bit 8, mask 0x100,
            // which is set. Switching on is skipped when already on, while switching off is always
            // written.
            bool wanted = HasOption(FEdgeBrowserOptions, flag.Option);
            bool current = (settings->*flag.Get)();
            if (wanted && !current) (settings->*flag.Set)(true);
            if (!wanted) (settings->*flag.Set)(false);
        }
        if (auto* controller = ControllerInterface()) {
            bool drop = HasOption(FEdgeBrowserOptions, eboAllowExternalDrop);
            if (drop != controller->AllowExternalDrop()) controller->SetAllowExternalDrop(drop);
        }
        // "EdgeDefaultUserAgent" is a marker for leaving the browser's own user agent in place and
        // is not sent as a value.
        if (FUserAgent != "EdgeDefaultUserAgent") settings->SetUserAgent(FUserAgent);
        // Sent again with each run, as a new view knows nothing of the earlier state. If the call
        // fails, the flag drops to false, so Offline() does not claim a state the browser did not
        // take.
        if (FOffline &&
            !CallDevToolsProtocolMethod("Network.emulateNetworkConditions",
                                        "{\"offline\": true, \"latency\": 0, \"downloadThroughput\": 0, \"uploadThroughput\": 0}"))
            FOffline = false;
    } catch (const std::exception&) {
        // Settings the page cannot take leave the others as they are.
    }
}

void TEdgeBrowserWrapper::SetEdgeBrowserOptions(TEdgeBrowserOptions options) {
    if (options == FEdgeBrowserOptions) return;
    FEdgeBrowserOptions = options;
    ApplySettings();
}

void TEdgeBrowserWrapper::SetUserAgent(const std::string& userAgent) {
    if (userAgent == FUserAgent) return;
    FUserAgent = userAgent;
    ApplySettings();
}

void TEdgeBrowserWrapper::SetZoom(double zoom) {
    if (zoom == FZoom) return;
    FZoom = zoom;
    ApplySettings();
}

void TEdgeBrowserWrapper::SetDefaultBackgroundColor(TColor color) {
    if (color == FDefaultBackgroundColor) return;
    // clNone is stored as white. Without a controller the colour is just kept, and
    // CreateWebViewCompleted applies it.
    FDefaultBackgroundColor = color == clNone ? clWhite : color;
    if (auto* controller = ControllerInterface()) {
        auto rgb = ColorToCoreWebView2Color(FDefaultBackgroundColor);
        RecordResult(controller->SetDefaultBackgroundColor({rgb.A, rgb.R, rgb.G, rgb.B}));
    }
}

// The destructor passes the control's current folder to UserDataFolders::Remove while auto-drop is
// on, which is the default. For a profile that must outlive the wrapper, call
// SetUserDataFolderAutoDrop(false) as well.
void TEdgeBrowserWrapper::Set_UserDataFolder(const std::string& folder) {
    if (folder == F_UserDataFolder) return;
    F_UserDataFolder = folder;
    SetUserDataFolder(folder);
}

void TEdgeBrowserWrapper::Set_BrowserExecutableFolder(const std::string& folder) {
    if (folder == F_BrowserExecutableFolder) return;
    F_BrowserExecutableFolder = folder;
    SetBrowserExecutableFolder(folder);
}

// INTERACTIVE still counts as busy, because content has begun to load but is not complete. LOADED
// does not: it is the state after creation, before a page is asked for.
bool TEdgeBrowserWrapper::Busy() const {
    return FReadyState == TEdgeREADYSTATE::edgeREADYSTATE_LOADING ||
           FReadyState == TEdgeREADYSTATE::edgeREADYSTATE_INTERACTIVE;
}

void TEdgeBrowserWrapper::CloseWebView() {
    if (auto* view = DefaultInterface()) {
        // Removed with the same pattern and context, and just when a filter was recorded as added.
        if (FAddWebResourceRequestedFilterAdded)
            view->RemoveWebResourceRequestedFilter("*", pf::TWebResourceContext::All);
        view->DOMContentLoaded.Remove(FDOMContentLoadedToken);
        view->FrameCreated.Remove(FFrameCreatedToken);
        if (!FAddScriptToExecuteOnDocumentCreatedId.empty())
            view->RemoveScriptToExecuteOnDocumentCreated(FAddScriptToExecuteOnDocumentCreatedId);
    }
    // Has to follow the removals above, which need the tokens and the script id that this call
    // clears.
    ResetWebViewState();
    TCustomEdgeBrowser_::CloseWebView();
}

void TEdgeBrowserWrapper::CloseBrowserProcess() {
    CloseWebView();
    TCustomEdgeBrowser_::CloseBrowserProcess();
}

// Clears the result of the last attempt before the control starts over, so that an old failure or
// an old completed flag is not read as the outcome of the new one.
void TEdgeBrowserWrapper::ReinitializeWebView() {
    FWebViewEmpty = true;
    FWebViewCreateFailed = false;
    FCreateWebViewCompletedCalled = false;
    FWebViewCreateErrorCode = 0;
    TCustomEdgeBrowser_::ReinitializeWebView();
}

}  // namespace kv::host
