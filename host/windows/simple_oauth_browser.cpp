// The window in which the user signs in to an OAuth2 provider.
#include "host/windows/simple_oauth_browser.h"

#include "host/windows/browser_window_placement.h"
#include "host/windows/program_registry_key.h"
#include "host/browser/webview_loader.h"

#include "appdata/script_quoting.h"
#include "oauth_net/oauth2/oauth2_signin_window.h"

#include <algorithm>
#include <random>

namespace kv::host {

namespace {

constexpr char kCaptionSuffix[] = " - Kalvora - Browser";
constexpr char kCaption[] = "Kalvora - Browser";
// The window opens the address this long after showing, as the Windows program's timer did.
constexpr std::uint32_t kNavigateDelayMs = 1000;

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
        if (result == 0) FPlacement->BrowserCreated();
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
    browser.OnDocumentTitleChanged = [this](TObject*, const std::string& title) { ShowCaption(title); };
    // The user closed the window (its page goes first), or its browser ended.
    browser.OnWindowCloseRequested = [this](TObject*) { CloseLater(); };
    browser.OnProcessFailed = [this](TObject*, std::int32_t kind, const std::string&) {
        if (kind == static_cast<std::int32_t>(kv::platform::TProcessFailedKind::BrowserProcessExited))
            Close();
    };
    FPlacement = std::make_unique<TBrowserWindowPlacement>(
        browser, SProgramRegistryKey, "SimpleOAuthBrowserWindowPosition", QSize(784, 424));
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
    std::shared_ptr<TCompletionFlag> closed = FClosed = std::make_shared<TCompletionFlag>(0);
    FUseEdge = FPreferEdge && FBrowser->EdgeExists();
    if (!FUseEdge) {
        FVisible = false;
        *closed = 1;
        return;
    }
    // Nobody is signed in when the window opens.
    FBrowser->ClearAuthenticationCache();
    FBrowser->ClearControlsCache();
    FBrowser->ClearControlsCookies();
    ShowCaption(std::string());
    if (!URLToNavigate.empty()) {
        WaitForFlagProcessingMessages(*closed, kNavigateDelayMs);
        if (*closed == 0) Navigate(WithRandomParameter(URLToNavigate, RandomNumber()));
    }
    WaitForFlagProcessingMessages(*closed, UINT32_MAX);
}

void TSimpleOAuthBrowser::Navigate(const std::string& URL) {
    if (!FUseEdge) return;
    if (FBrowser->Busy()) FBrowser->Stop();
    FBrowser->Navigate(URL);
}

void TSimpleOAuthBrowser::Close() {
    if (!FVisible) return;
    FVisible = false;
    if (FBrowser->WebViewCreated()) FBrowser->Stop();
    FPlacement->RememberBounds();
    FPlacement->SaveAppPosition();
    FBrowser->CloseBrowserProcess();
    *FClosed = 1;
}

void TSimpleOAuthBrowser::BeforeNavigate(std::string& URL, bool& Cancel) {
    if (FCaught || !IsRedirectAddress(CheckForURL, URL)) return;
    Cancel = true;
    Catch(URL);
}

void TSimpleOAuthBrowser::NavigateComplete(std::string& URL) {
    if (!FCaught && IsRedirectAddress(CheckForURL, URL)) Catch(URL);
}

void TSimpleOAuthBrowser::DocumentComplete(const std::string& URL) {
    if (FCaught || !FVisible) return;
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

void TSimpleOAuthBrowser::ShowCaption(const std::string& title) {
    if (!FVisible || !FBrowser->WebViewCreated() || title.ends_with(kCaptionSuffix) || title == kCaption)
        return;
    const std::string caption = title.empty() ? std::string(kCaption) : title + kCaptionSuffix;
    FBrowser->ExecuteScriptNoRes("document.title = " + kv::appdata::QuoteJavaScriptString(caption, '"') +
                                 ";");
}

}  // namespace kv::host
