// The main window's pop-ups: pages that ask for a new window, and the modal pop-up of a page or text.
#include "host/main_window/main_window.h"

#include "host/windows/modal_window_stand.h"
#include "host/windows/popup_cover_script.h"
#include "host/windows/popup_windows.h"

#include "appdata/script_quoting.h"
#include "base/shell_execute.h"
#include "base/show_message.h"

namespace kv::host {

void TMain::ShowPopupModal(const std::string& url, const std::string& html, const std::string& caption,
                           const kv::platform::TRect& bounds) {
    TnewWindowWnd popup(*this);
    popup.url = url;
    popup.HTMLString = html;
    if (!caption.empty()) popup.Caption = caption;
    popup.RequestedBounds = bounds;
    TnewWindowWnd* previous = FOpenPopup;
    FOpenPopup = &popup;
    bool shown = false;
    try {
        shown = popup.ShowModal();
    } catch (...) {
        FOpenPopup = previous;
        throw;
    }
    FOpenPopup = previous;
    if (!shown) PopupBrowserMissing();
}

void TMain::PopupStanding(bool standing) {
    // The frame keeps the user's close and the keys from the browser's window at once; the page's
    // cover comes once the page runs the script.
    std::weak_ptr<bool> alive = FAlive;
    FFrame->SetCovered(standing, [alive] {
        if (auto token = alive.lock(); token && *token) TModalWindowStand::BringFrontWindowForward();
    });
    if (FMainEdgeBrowser && FMainEdgeBrowser->WebViewCreated())
        FMainEdgeBrowser->ExecuteScriptNoRes(PopupCoverScript(standing));
}

TPopupBrowserWindow* TMain::VisiblePopup() {
    if (FOpenPopup && FOpenPopup->Visible()) return FOpenPopup;
    if (FEditWindow && FEditWindow->Visible()) return FEditWindow.get();
    return nullptr;
}

bool TMain::AskInFrontPage(const std::string& command) {
    TPopupBrowserWindow* popup = VisiblePopup();
    // A preview's text is no page of the program: it can neither ask nor command, and just closes.
    if (popup && !IsUIOriginAddress(popup->Browser().LocationURL())) {
        popup->Close();
        popup = nullptr;
    }
    TEdgeBrowserWrapper& browser = popup ? popup->Browser() : *FMainEdgeBrowser;
    if (!browser.WebViewCreated()) return false;
    if (!popup) BringToFront();
    const std::string quoted = kv::appdata::QuoteJavaScriptString(command, '"');
    return browser.ExecuteScriptNoRes("if (typeof KvRunAsked === 'function') KvRunAsked(" + quoted +
                                      "); else window.chrome.webview.postMessage(" + quoted + ");");
}

void TMain::PopupBrowserMissing() {
    if (FTerminating) return;
    kv::base::ShowMessage("Edge not exists");
    if (!AskInFrontPage("Quit")) Close();
}

namespace {

// The bounds a page asks of its new window: empty unless it gave a size; a window of a positive
// size opens at the main window's corner.
kv::platform::TRect RequestedWindowBounds(const kv::platform::TWindowFeatures& features,
                                          const kv::platform::TRect& mainWindow) {
    if (!features.HasSize) return {};
    kv::platform::TRect bounds{features.Left, features.Top, features.Left + features.Width,
                               features.Top + features.Height};
    if (features.Width > 0 && features.Height > 0)
        bounds = {mainWindow.Left, mainWindow.Top, mainWindow.Left + features.Width, mainWindow.Top + features.Height};
    return bounds;
}

}  // namespace

void TMain::mainEdgeBrowserNewWindowRequested(TObject*, TNewWindowRequestedEventArgs& Args) {
    auto& args = Args.ArgsInterface();
    args.Handled = true;
    const std::string uri = args.Uri;
    const kv::platform::TRect bounds = RequestedWindowBounds(args.WindowFeatures, ClientRect());
    std::weak_ptr<bool> alive = FAlive;
    if (!IsUIOriginAddress(uri)) {
        Await([uri] { kv::base::OpenDocument(uri, true); });
        return;
    }
    const bool editRequest = (uri.find("buyeredit.php") != std::string::npos &&
                              uri.find("referer=_fromNew") != std::string::npos) ||
                             uri.find("referer=_fromDocumentEdit") != std::string::npos;
    if (!editRequest) {
        if (FOpenPopup) {
            FOpenPopup->Browser().ExecuteScriptNoRes("window.focus();");
            return;
        }
        Await([this, alive, uri, bounds] {
            if (auto token = alive.lock(); token && *token) ShowPopupModal(uri, "", "", bounds);
        });
        return;
    }
    if (FEditWindow && FEditWindow->Visible()) return;
    Await([this, alive, uri, bounds] {
        auto token = alive.lock();
        if (!token || !*token || !FEditWindow) return;
        TOffScreenUse use(*this);
        FEditWindow->requestURL = uri;
        FEditWindow->RequestedBounds = bounds;
        if (!FEditWindow->ShowModal()) PopupBrowserMissing();
    });
}

}  // namespace kv::host
