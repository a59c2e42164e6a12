#pragma once

#include "host/browser/await.h"
#include "host/browser/browser_parent_window.h"
#include "host/browser/edge_browser_wrapper.h"

#include "webview/outside_origins.h"

#include <Qt>

#include <memory>
#include <string>
#include <vector>

namespace kv::host {

class TBrowserWindowPlacement;
class TModalWindowStand;
class TProgramWindowFrame;
class TSignInCommandBar;

// The window in which the user signs in to an OAuth2 provider: a Chromium app window of its own
// that may open the provider's sign-in origins and nothing else outside the program. It opens
// URLToNavigate a second after showing, watches every navigation and closes as soon as the
// browser is about to go to, or has arrived at, an address that begins with CheckForURL (letter
// case aside); that address becomes ResultURL and the browser never goes there. Closed by the
// user first, ResultURL stays empty. It serves no page of the program and opens no new windows.
// A command bar on its pages offers closing (also Esc), back, forward, stop, reload, printing,
// saving as PDF, the page's address with the list of addresses, and the status; typed addresses
// and the page history lead only to the sign-in origins. Main thread only.
class TSimpleOAuthBrowser : public IBrowserParentWindow {
public:
    // SignInOrigins: the outside origins the browser may open ("https://host[:port]",
    // "https://*.domain"); fixed for the window's life.
    TSimpleOAuthBrowser(bool PreferEdge, std::vector<std::string> SignInOrigins);
    ~TSimpleOAuthBrowser() override;

    std::string CheckForURL;
    std::string URLToNavigate;
    std::string ResultURL;
    // Called from the redirect checks with the events' arguments; unset by default.
    TWebBrowserBeforeNavigate2 BrowserBeforeNavigate2;
    TWebBrowserNavigateComplete2 BrowserNavigateComplete2;

    // Shows the window and returns when it has closed. Without a usable browser it returns at once,
    // with ResultURL empty.
    void ShowModal();
    void Navigate(const std::string& URL);
    void Close();
    // A click on an address in a mail's preview: the left button opens it with the desktop's opener,
    // other buttons do nothing.
    void MailPreviewURLClick(TObject* Sender, const std::string& URLText, Qt::MouseButton Button);
    // The engine in use: the Chromium browser, or none (the IE engine of the Windows program does
    // not exist here).
    bool UseEdge() const { return FUseEdge; }
    TEdgeBrowserWrapper& EdgeBrowser() { return *FBrowser; }

    bool Showing() const override { return FVisible; }
    bool OffScreen() const override { return false; }
    kv::platform::TRect ClientRect() const override;

private:
    void BeforeNavigate(std::string& URL, bool& Cancel);
    void NavigateComplete(std::string& URL);
    void DocumentComplete(const std::string& URL);
    // Takes the redirect address and closes the window.
    void Catch(const std::string& URL);
    void CloseLater();
    void ShowCaption();
    void HoldBrowserWindow();
    // Brings the command bar up to date with the browser (back and forward after a look at the
    // page history).
    void UpdateNavigationButtons();
    void Command(const std::string& command, const std::string& argument);
    // Goes step entries through the page history, when that entry is a page of the sign-in origins.
    void GoThroughHistory(int step);
    void SaveAsPDF();

    bool FPreferEdge;
    bool FUseEdge = false;
    bool FVisible = false;
    bool FCaught = false;
    // "Abbrechen" was used; until the next navigation there is nothing more to stop.
    bool FStopped = false;
    // The window asked for a navigation that the browser has not started yet: the window is loading.
    bool FNavigationRequested = false;
    std::string FStatus;
    std::vector<std::string> FURLHistory;
    kv::platform::TOutsideOrigins FSignInOrigins;
    std::unique_ptr<TEdgeBrowserWrapper> FBrowser;
    std::unique_ptr<TBrowserWindowPlacement> FPlacement;
    std::unique_ptr<TSignInCommandBar> FBar;
    // From the showing to the closing.
    // From the showing to the closing: the window of the program's own that holds the browser's.
    std::unique_ptr<TProgramWindowFrame> FFrame;
    std::unique_ptr<TModalWindowStand> FStand;
    std::shared_ptr<TCompletionFlag> FClosed = std::make_shared<TCompletionFlag>(1);
    std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};

// True when an address is the redirect the window waits for: CheckForURL is not empty and the
// address begins with it, letter case aside.
bool IsRedirectAddress(const std::string& CheckForURL, const std::string& URL);
// The address with the parameter "vo_random" = number added to its query.
std::string WithRandomParameter(const std::string& URL, unsigned number);
// Whether the sign-in window's browser can run: PreferEdge, and a Chromium of the oldest version the
// program works with or later.
bool IsWebView2RuntimeUsable(bool PreferEdge);
// Makes the window the embedded sign-in of every OAuth2 manager of the program. Once at start.
void InstallOAuth2SignInWindow();

}  // namespace kv::host
