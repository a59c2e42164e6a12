// The window in which the user signs in to an OAuth2 provider.
#include "host/windows/simple_oauth_browser.h"

#include "host/windows/browser_window_placement.h"
#include "host/windows/modal_window_stand.h"
#include "host/windows/program_registry_key.h"
#include "host/windows/program_window_frame.h"
#include "host/windows/signin_command_bar.h"
#include "host/windows/url_history.h"
#include "host/windows/x11_windows.h"
#include "host/browser/webview_loader.h"

#include "appdata/script_quoting.h"
#include "base/message_box.h"
#include "base/shell_execute.h"
#include "base/ui/file_dialogs.h"
#include "oauth_net/oauth2/oauth2_signin_window.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <random>

namespace kv::host {

namespace {

constexpr char kCaption[] = "Kalvora - Browser";
// The smallest window, title bar and borders included.
constexpr int kMinimumWidth = 640;
constexpr int kMinimumHeight = 480;
// The window opens the address this long after showing, as the Windows program's timer did.
constexpr std::uint32_t kNavigateDelayMs = 1000;
constexpr char kLoading[] = "Webseite wird geladen.";

// The window's browser options: those of a plain browser window. New windows are not among them:
// a window the page opens would escape the limits of this one.
constexpr TEdgeBrowserOptions kSignInBrowserOptions =
    EdgeOption(eboBuiltInErrorPageEnabled) | EdgeOption(eboDefaultContextMenusEnabled) |
    EdgeOption(eboDefaultScriptDialogsEnabled) | EdgeOption(eboDevToolsEnabled) |
    EdgeOption(eboScriptEnabled) | EdgeOption(eboStatusBarEnabled) | EdgeOption(eboWebMessageEnabled) |
    EdgeOption(eboZoomControlEnabled) | EdgeOption(eboBrowserAcceleratorKeysEnabled) |
    EdgeOption(eboAllowExternalDrop);

// Sign-in pages offer to keep the user signed in; the program signs in for one token only.
std::string HideRememberMeScript(const char* elementId) {
    const std::string element = std::string("document.getElementById(\"") + elementId + "\")";
    return "if(" + element + ") {" + element + ".disabled = true; " + element + ".style.display=\"none\";}";
}

// A page whose content has begun to arrive takes keys in its address field, though it may load on.
bool PageInteractive(TEdgeREADYSTATE state) {
    return state == TEdgeREADYSTATE::edgeREADYSTATE_INTERACTIVE || state == TEdgeREADYSTATE::edgeREADYSTATE_COMPLETE;
}

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

unsigned RandomNumber() {
    std::random_device device;
    return std::uniform_int_distribution<unsigned>(0, 2147483646)(device);
}

// The window as the OAuth2 managers see it.
class TSignInWindow : public kv::net::IOAuth2SignInWindow {
public:
    bool IsRuntimeUsable(bool PreferEdge) override { return IsWebView2RuntimeUsable(PreferEdge); }
    std::string SignIn(const std::string& CheckForURL, const std::string& URLToNavigate, bool PreferEdge,
                       const std::vector<std::string>& SignInOrigins) override {
        TSimpleOAuthBrowser window(PreferEdge, SignInOrigins);
        window.CheckForURL = CheckForURL;
        window.URLToNavigate = URLToNavigate;
        window.ShowModal();
        return window.ResultURL;
    }
};

}  // namespace

bool IsRedirectAddress(const std::string& CheckForURL, const std::string& URL) {
    return !CheckForURL.empty() && Lower(URL).starts_with(Lower(CheckForURL));
}

std::string WithRandomParameter(const std::string& URL, unsigned number) {
    return URL + (URL.find('?') == std::string::npos ? "?" : "&") + "vo_random=" + std::to_string(number);
}

bool IsWebView2RuntimeUsable(bool PreferEdge) {
    if (!PreferEdge) return false;
    std::string version;
    if (kv::platform::Failed(LoaderGetAvailableBrowserVersionString("", false, version)) || version.empty())
        return false;
    int comparison = -1;
    return kv::platform::Succeeded(
               LoaderCompareBrowserVersions(version, MinimumBrowserVersion, comparison)) &&
           comparison >= 0;
}

void InstallOAuth2SignInWindow() {
    kv::net::SetOAuth2SignInWindow(std::make_shared<TSignInWindow>());
}

TSimpleOAuthBrowser::TSimpleOAuthBrowser(bool PreferEdge, std::vector<std::string> SignInOrigins)
    : FPreferEdge(PreferEdge) {
    // The browser refuses the same malformed origins (and then does not start); nothing is allowed.
    FSignInOrigins.Assign(SignInOrigins);
    FBrowser = std::make_unique<TEdgeBrowserWrapper>();
    TEdgeBrowserWrapper& browser = *FBrowser;
    browser.SetParent(this);
    // The window shows outside pages only: none of the program's origin, and these outside ones.
    browser.SetAppOrigin(std::string());
    browser.SetAllowedOutsideOrigins(std::move(SignInOrigins));
    browser.SetEdgeBrowserOptions(kSignInBrowserOptions);
    browser.SetDefaultBackgroundColor(clWhite);
    browser.SetSetDefaultWebResourceRequestedFilterToAll(false);
    browser.OnCreateWebViewCompleted = [this](TObject*, HRESULT result) {
        if (result != 0) return;
        HoldBrowserWindow();
        FPlacement->BrowserCreated();
    };
    // The window is named after the page it shows, as the command bar titles it.
    browser.OnDocumentTitleChanged = [this](TObject*, const std::string& title) {
        if (FFrame) FFrame->SetCaption(title.empty() ? kCaption : title);
    };
    browser.OnWebBrowserBeforeNavigate2 = [this](TObject* sender, void* disp, std::string& URL,
                                                 std::string& flags, std::string& frame,
                                                 std::string& postData, std::string& headers, bool& cancel) {
        if (BrowserBeforeNavigate2)
            BrowserBeforeNavigate2(sender, disp, URL, flags, frame, postData, headers, cancel);
        BeforeNavigate(URL, cancel);
    };
    browser.OnWebBrowserNavigateComplete2 = [this](TObject* sender, void* disp, std::string& URL) {
        NavigateComplete(URL);
        if (BrowserNavigateComplete2) BrowserNavigateComplete2(sender, disp, URL);
    };
    browser.OnWebBrowserDocumentComplete = [this](TObject*, void*, std::string& URL) {
        DocumentComplete(URL);
    };
    // Every outcome, failures and stops too, changes what the commands can do; so does a frame's,
    // which ends the browser's loading state too.
    browser.OnNavigationCompleted = [this](TObject*, bool, std::int32_t, std::uint64_t) {
        FNavigationRequested = false;
        UpdateNavigationButtons();
    };
    // From here on the browser's ready state says that the window is loading.
    browser.OnNavigationStarting = [this](TObject*, TNavigationStartingEventArgs&) {
        FNavigationRequested = false;
    };
    // The new page's content arrives: its address field takes keys from now on.
    browser.OnContentLoading = [this](TObject*, bool, std::uint64_t) { UpdateNavigationButtons(); };
    browser.OnFrameNavigationCompleted = [this](TObject*, bool, std::int32_t, std::uint64_t) {
        UpdateNavigationButtons();
    };
    // The user closed the window (its page goes first), or its browser ended.
    browser.OnWindowCloseRequested = [this](TObject*) { CloseLater(); };
    browser.OnProcessFailed = [this](TObject*, std::int32_t kind, const std::string&) {
        if (kind == static_cast<std::int32_t>(kv::platform::TProcessFailedKind::BrowserProcessExited))
            Close();
    };
    // A page kept for back and forward comes back without the browser's load events, and the
    // window would take it for one still loading; every page loads anew instead.
    const std::string arguments = browser.AdditionalBrowserArguments_();
    browser.SetAdditionalBrowserArguments_((arguments.empty() ? "" : arguments + " ") + "--disable-back-forward-cache");
    FPlacement = std::make_unique<TBrowserWindowPlacement>(
        browser, SProgramRegistryKey, "SimpleOAuthBrowserWindowPosition", QSize(784, 424));
    FBar = std::make_unique<TSignInCommandBar>(
        browser, [this](const std::string& command, const std::string& argument) { Command(command, argument); });
}

TSimpleOAuthBrowser::~TSimpleOAuthBrowser() {
    *FAlive = false;
    Close();
}

kv::platform::TRect TSimpleOAuthBrowser::ClientRect() const {
    return FPlacement->Bounds();
}

void TSimpleOAuthBrowser::ShowModal() {
    ResultURL.clear();
    FCaught = false;
    FPlacement->LoadAppPosition();
    FVisible = true;
    FFrame = std::make_unique<TProgramWindowFrame>(kCaption, kMinimumWidth, kMinimumHeight);
    const kv::platform::TRect wish = FPlacement->Bounds();
    FFrame->PlaceWhenHeld(wish.Left, wish.Top, wish.Right - wish.Left, wish.Bottom - wish.Top);
    FStand = std::make_unique<TModalWindowStand>([frame = FFrame.get()] { return frame->Window(); }, nullptr,
                                                 [frame = FFrame.get()](std::uint32_t owner) { frame->StandOver(owner); });
    std::shared_ptr<TCompletionFlag> closed = FClosed = std::make_shared<TCompletionFlag>(0);
    FUseEdge = FPreferEdge && FBrowser->EdgeExists();
    if (!FUseEdge) {
        FVisible = false;
        FStand.reset();
        FFrame.reset();
        *closed = 1;
        return;
    }
    HoldBrowserWindow();
    FBar->Install();
    // Nobody is signed in when the window opens.
    FBrowser->ClearAuthenticationCache();
    FBrowser->ClearControlsCache();
    FBrowser->ClearControlsCookies();
    ShowCaption();
    if (!URLToNavigate.empty()) {
        WaitForFlagProcessingMessages(*closed, kNavigateDelayMs);
        if (*closed == 0) Navigate(WithRandomParameter(URLToNavigate, RandomNumber()));
    }
    WaitForFlagProcessingMessages(*closed, UINT32_MAX);
}

void TSimpleOAuthBrowser::Navigate(const std::string& URL) {
    if (!FUseEdge) return;
    if (URL.find("file://") == std::string::npos) AddToURLHistory(FURLHistory, URL);
    if (FBrowser->Busy()) FBrowser->Stop();
    FStopped = false;
    FNavigationRequested = true;
    FBrowser->Navigate(URL);
    UpdateNavigationButtons();
}

void TSimpleOAuthBrowser::Close() {
    if (!FVisible) return;
    FVisible = false;
    FStand.reset();
    if (FBrowser->WebViewCreated()) FBrowser->Stop();
    FPlacement->RememberBounds();
    FPlacement->SaveAppPosition();
    FBrowser->CloseBrowserProcess();
    // The browser's window has gone with its browser; the empty frame goes.
    FFrame.reset();
    *FClosed = 1;
}

// The browser's window comes into the window's frame as soon as it is there.
void TSimpleOAuthBrowser::HoldBrowserWindow() {
    if (FFrame && FBrowser->BrowserProcessID() > 0) FFrame->Hold(static_cast<pid_t>(FBrowser->BrowserProcessID()));
}

void TSimpleOAuthBrowser::MailPreviewURLClick(TObject*, const std::string& URLText, Qt::MouseButton Button) {
    if (Button == Qt::LeftButton) kv::base::OpenDocument(URLText);
}

void TSimpleOAuthBrowser::BeforeNavigate(std::string& URL, bool& Cancel) {
    FStopped = false;
    FStatus = kLoading;
    UpdateNavigationButtons();
    if (FCaught || !IsRedirectAddress(CheckForURL, URL)) return;
    Cancel = true;
    Catch(URL);
}

void TSimpleOAuthBrowser::NavigateComplete(std::string& URL) {
    FStatus.clear();
    UpdateNavigationButtons();
    if (!FCaught && IsRedirectAddress(CheckForURL, URL)) Catch(URL);
}

void TSimpleOAuthBrowser::DocumentComplete(const std::string& URL) {
    if (FCaught || !FVisible) return;
    UpdateNavigationButtons();
    const std::string current = FBrowser->LocationURL();
    if (IsRedirectAddress(CheckForURL, current) || IsRedirectAddress(CheckForURL, URL)) {
        Catch(current);
        return;
    }
    for (const char* id : {"remember_me", "remember_login"})
        FBrowser->ExecuteScriptNoRes(HideRememberMeScript(id));
}

void TSimpleOAuthBrowser::Catch(const std::string& URL) {
    FCaught = true;
    ResultURL = URL;
    CloseLater();
}

void TSimpleOAuthBrowser::CloseLater() {
    // The browser is inside one of its events now; it closes once the event has returned.
    std::weak_ptr<bool> alive = FAlive;
    Await([this, alive] {
        if (auto token = alive.lock(); token && *token) Close();
    });
}

void TSimpleOAuthBrowser::ShowCaption() {
    // The window's start page; the command bar names the window after each page's title.
    if (FVisible && FBrowser->WebViewCreated())
        FBrowser->ExecuteScriptNoRes("document.title = " + kv::appdata::QuoteJavaScriptString(kCaption, '"') + ";");
}

void TSimpleOAuthBrowser::UpdateNavigationButtons() {
    auto* view = FBrowser->DefaultInterface();
    if (!view || !FVisible) return;
    std::weak_ptr<bool> alive = FAlive;
    view->CallDevToolsProtocolMethod(
        "Page.getNavigationHistory", "{}", [this, alive](HRESULT result, const std::string& historyAsJson) {
            if (auto token = alive.lock(); !token || !*token || !FVisible) return;
            TSignInBarState state;
            const auto history = nlohmann::json::parse(historyAsJson, nullptr, false);
            if (kv::platform::Succeeded(result) && history.is_object()) {
                const nlohmann::json entries = history.value("entries", nlohmann::json::array());
                const int current = history.value("currentIndex", 0);
                auto allowed = [&](int index) {
                    return index >= 0 && index < static_cast<int>(entries.size()) &&
                           FSignInOrigins.Allows(entries[index].value("url", std::string()));
                };
                state.Back = allowed(current - 1);
                state.Forward = allowed(current + 1);
            }
            // The browser's ready state, read once the answer is here, and a navigation asked for that
            // has not started yet. A stopped page loads no longer, though it never completed.
            state.Stop = FNavigationRequested || (!FBrowser->Completed() && !FStopped);
            state.KeysWait = FNavigationRequested || (!PageInteractive(FBrowser->ReadyState()) && !FStopped);
            state.Refresh = FBrowser->WebViewCreated() && FBrowser->Completed();
            state.Status = FStatus;
            state.History = FURLHistory;
            FBar->Show(state);
        });
}

void TSimpleOAuthBrowser::Command(const std::string& command, const std::string& argument) {
    if (!FVisible || FCaught) return;
    if (command == "close") {
        CloseLater();
    } else if (command == "back" || command == "forward") {
        GoThroughHistory(command == "back" ? -1 : 1);
    } else if (command == "stop") {
        FBrowser->Stop();
        FStopped = true;
        FNavigationRequested = false;
        // The page loads no longer, though its load did not succeed.
        FStatus.clear();
    } else if (command == "refresh") {
        FNavigationRequested = true;
        FBrowser->Refresh(false);
        FStatus = kLoading;
    } else if (command == "print") {
        FBrowser->Print();
    } else if (command == "pdf") {
        SaveAsPDF();
    } else if (command == "navigate") {
        // Only the sign-in origins: the browser would refuse any other, and leave an error page.
        const std::string address = TypedAddress(argument);
        if (!address.empty() && FSignInOrigins.Allows(address)) Navigate(address);
    }
    // Any other ("ready": a page's bar started) only asks for the bar to be brought up to date.
    UpdateNavigationButtons();
}

void TSimpleOAuthBrowser::GoThroughHistory(int step) {
    auto* view = FBrowser->DefaultInterface();
    if (!view) return;
    std::weak_ptr<bool> alive = FAlive;
    view->CallDevToolsProtocolMethod(
        "Page.getNavigationHistory", "{}", [this, alive, step](HRESULT result, const std::string& historyAsJson) {
            if (auto token = alive.lock(); !token || !*token || !FVisible || kv::platform::Failed(result)) return;
            const auto history = nlohmann::json::parse(historyAsJson, nullptr, false);
            if (!history.is_object()) return;
            const nlohmann::json entries = history.value("entries", nlohmann::json::array());
            const int target = history.value("currentIndex", 0) + step;
            // The window's start page and pages of other origins stay out of reach.
            if (target < 0 || target >= static_cast<int>(entries.size()) ||
                !FSignInOrigins.Allows(entries[target].value("url", std::string())))
                return;
            auto* page = FBrowser->DefaultInterface();
            if (!page) return;
            FNavigationRequested = true;
            page->CallDevToolsProtocolMethod(
                "Page.navigateToHistoryEntry", nlohmann::json{{"entryId", entries[target]["id"]}}.dump(), nullptr);
        });
}

void TSimpleOAuthBrowser::SaveAsPDF() {
    kv::base::TMySaveDialog dialog;
    dialog.DefaultExt = "pdf";
    dialog.Filter = "PDF|*.pdf";
    dialog.Options |= kv::base::ofOverwritePrompt | kv::base::ofPathMustExist;
    if (!dialog.Execute(nullptr) || !FVisible) return;
    const auto settings = FBrowser->CreatePrintSettings();
    if (!settings || !FBrowser->PrintToPdf(dialog.FileName(), &*settings))
        kv::base::ShowMsgBox("unsuccessfully", "Kalvora", kv::base::mtError, kv::base::mbOK);
}

}  // namespace kv::host
