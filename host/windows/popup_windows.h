#pragma once

#include "host/browser/await.h"
#include "host/browser/browser_parent_window.h"
#include "host/windows/browser_window_owner.h"
#include "host/browser/edge_browser_wrapper.h"
#include "base/thread_timer.h"

#include <memory>
#include <string>

namespace kv::host {

class TBrowserWindowPlacement;
class TModalWindowStand;
class TProgramWindowFrame;

// A browser window of the program beside the main window, showing a page of the UI origin or an
// HTML text in a Chromium app window of its own. Its requests, navigations, new-window requests and
// web messages go to the owner (the main window) first; it adds the caption, the position memory
// and the message "ChangeWindowTitle:". The browser's window is held in a window of the program's
// own, as the program window is, so the caption is the window's alone: no page's title or address
// reaches it. ShowModal returns when the window was closed: by the user,
// by the page (window.close(), "ClosenewWindow") or by the program. Main thread only.
class TPopupBrowserWindow : public IBrowserParentWindow {
public:
    TPopupBrowserWindow(IBrowserWindowOwner& owner, const std::string& positionSection);
    ~TPopupBrowserWindow() override;

    std::string Caption = "Kalvora";
    // Bounds a caller asks for (both sizes positive), instead of the stored position.
    kv::platform::TRect RequestedBounds;

    // Loads the address (when not empty) and then the HTML text (when not empty) and waits until
    // the window is closed. False when the browser cannot exist.
    bool ShowModal(const std::string& address, const std::string& html, bool mapToVirtualDomains);
    void Close();
    bool Visible() const { return FVisible; }
    TEdgeBrowserWrapper& Browser() { return *FBrowser; }

    // The caption an address asks for: its URL-decoded query parameter "windowCaption", else
    // "Kalvora".
    static std::string CaptionFromAddress(const std::string& address);

    bool Showing() const override { return FVisible; }
    bool OffScreen() const override { return false; }
    kv::platform::TRect ClientRect() const override;

protected:
    // Keeps the window's browser started, warm and with no window, while the window is hidden, so
    // that a showing only waits for the window and its page, never for the browser's start.
    void KeepBrowserReady();

private:
    void WebViewCreated();
    void WebMessageReceived(TObject* Sender, TWebMessageReceivedEventArgs& Args);
    void ShowCaption();
    void HoldBrowserWindow();
    void ScriptDialogOpening(kv::platform::TScriptDialogOpeningArgs& dialog);

    IBrowserWindowOwner& FOwner;
    std::unique_ptr<TEdgeBrowserWrapper> FBrowser;
    std::unique_ptr<TBrowserWindowPlacement> FPlacement;
    // From the showing to the closing.
    std::unique_ptr<TProgramWindowFrame> FFrame;
    std::unique_ptr<TModalWindowStand> FStand;
    std::string FAddress, FHTML;
    bool FMapToVirtualDomains = false;
    bool FVisible = false;
    bool FKeepBrowserReady = false;
    std::unique_ptr<kv::base::TMyTimer32> FPrepareDelay;
    std::shared_ptr<TCompletionFlag> FClosed = std::make_shared<TCompletionFlag>(1);
    std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};

// The one-use pop-up: pages the main page opens in a new window, previews, reports.
class TnewWindowWnd : public TPopupBrowserWindow {
public:
    explicit TnewWindowWnd(IBrowserWindowOwner& owner)
        : TPopupBrowserWindow(owner, "newWindowWndWindowPosition") {}
    std::string url;
    std::string HTMLString;
    bool MapToVirtualDomains = false;
    bool ShowModal() { return TPopupBrowserWindow::ShowModal(url, HTMLString, MapToVirtualDomains); }
};

// The edit pop-up of buyers and products, made once and used again. The preparing showing starts its
// browser with no window, so nothing of it is visible; each showing asks that browser for the window.
class TnewEditWindowWnd : public TPopupBrowserWindow {
public:
    explicit TnewEditWindowWnd(IBrowserWindowOwner& owner)
        : TPopupBrowserWindow(owner, "newEditWindowWndWindowPosition") {}
    std::string requestURL;
    std::string requestString;
    bool MapToVirtualDomains = false;
    // The preparing showing: the browser starts, its window waits for the first real showing.
    void Show() { KeepBrowserReady(); }
    bool ShowModal() {
        return TPopupBrowserWindow::ShowModal(requestURL, requestString, MapToVirtualDomains);
    }
};

}  // namespace kv::host
