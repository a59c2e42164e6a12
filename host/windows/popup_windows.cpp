// The program's browser windows beside the main window.
#include "host/windows/popup_windows.h"

#include "host/browser/ui_origin.h"
#include "host/windows/browser_window_placement.h"
#include "host/windows/context_menu_script.h"
#include "host/windows/modal_window_stand.h"
#include "host/windows/popup_cover_script.h"
#include "host/windows/program_registry_key.h"
#include "host/windows/program_window_frame.h"
#include "host/windows/x11_windows.h"

#include "appdata/script_quoting.h"
#include "base/url_encoding.h"

namespace kv::host {

namespace {
// From the preparing showing to the start of the browser kept ready.
constexpr std::uint32_t kPrepareDelayMs = 2000;
// The smallest pop-up, title bar and borders included.
constexpr int kMinimumWidth = 600;
constexpr int kMinimumHeight = 480;
}  // namespace

TPopupBrowserWindow::TPopupBrowserWindow(IBrowserWindowOwner& owner, const std::string& positionSection)
    : FOwner(owner) {
    FBrowser = std::make_unique<TEdgeBrowserWrapper>();
    TEdgeBrowserWrapper& browser = *FBrowser;
    browser.SetParent(this);
    browser.SetDefaultBackgroundColor(clWhite);
    // The page's questions (deleting the buyer or product shown) are the user's to answer, in the
    // dialog the browser shows in the window; without that dialog, or once the program ends, the
    // page hears "Abbrechen" at once and never waits. (Set before the options: with developer
    // tools the browser's own dialogs stay on.)
    browser.SetOnScriptDialogOpening([this](TObject*, TScriptDialogOpeningEventArgs& args) {
        ScriptDialogOpening(args.ArgsInterface());
    });
    browser.SetEdgeBrowserOptions(owner.MainBrowserOptions());
    browser.SetSetDefaultWebResourceRequestedFilterToAll(false);
    browser.SetOnWebRequest(owner.WebRequestHandler());
    // A page with unsaved changes holds up the window's closing; letting them go closes the pop-up.
    // A page under another pop-up holds it up as well.
    browser.SetAddScriptToExecuteOnDocumentCreated(
        ContextMenuScript(HasOption(owner.MainBrowserOptions(), eboDevToolsEnabled)) +
        "\nwindow.kvAskBeforeClosing = true;\nwindow.kvClosingCommand = \"ClosenewWindow\";\n" +
        CoveredPageHoldsClosingScript());
    browser.OnCreateWebViewCompleted = [this](TObject*, HRESULT result) {
        if (result == 0) WebViewCreated();
    };
    browser.OnNavigationStarting = [this](TObject* sender, TNavigationStartingEventArgs& args) {
        if (!IsStringContentURL(args.ArgsInterface().Uri))
            FOwner.mainEdgeBrowserNavigationStarting(sender, args);
    };
    browser.OnNavigationCompleted = [this](TObject*, bool, std::int32_t, std::uint64_t) {
        ShowCaption();
        // A new page under a pop-up is kept from the user as the one before.
        if (FStand && FStand->Covered()) FBrowser->ExecuteScriptNoRes(PopupCoverScript(true));
    };
    browser.OnDocumentTitleChanged = [this](TObject*, const std::string& title) {
        if (title != Caption) ShowCaption();
    };
    browser.OnNewWindowRequested = [this](TObject* sender, TNewWindowRequestedEventArgs& args) {
        FOwner.mainEdgeBrowserNewWindowRequested(sender, args);
    };
    browser.OnWebMessageReceived = [this](TObject* sender, TWebMessageReceivedEventArgs& args) {
        WebMessageReceived(sender, args);
    };
    browser.OnWindowCloseRequested = [this](TObject*) { Close(); };
    // The user closed the window: its browser has ended.
    browser.OnProcessFailed = [this](TObject*, std::int32_t kind, const std::string&) {
        if (kind == static_cast<std::int32_t>(kv::platform::TProcessFailedKind::BrowserProcessExited))
            Close();
    };
    FPlacement = std::make_unique<TBrowserWindowPlacement>(browser, SProgramRegistryKey, positionSection,
                                                           QSize(624, 441));
}

TPopupBrowserWindow::~TPopupBrowserWindow() {
    *FAlive = false;
    FKeepBrowserReady = false;
    Close();
    *FClosed = 1;
}

kv::platform::TRect TPopupBrowserWindow::ClientRect() const {
    return FPlacement->Bounds();
}

std::string TPopupBrowserWindow::CaptionFromAddress(const std::string& address) {
    const std::size_t query = address.find('?');
    if (query == std::string::npos) return "Kalvora";
    std::string rest = address.substr(query + 1);
    rest = rest.substr(0, rest.find('#'));
    std::size_t start = 0;
    while (start <= rest.size()) {
        std::size_t end = rest.find('&', start);
        if (end == std::string::npos) end = rest.size();
        const std::string pair = rest.substr(start, end - start);
        if (pair.starts_with("windowCaption=") && pair.size() > 14) {
            try {
                return kv::base::URLDecodeText(pair.substr(14));
            } catch (const std::exception&) {
                return "Kalvora";
            }
        }
        start = end + 1;
    }
    return "Kalvora";
}

bool TPopupBrowserWindow::ShowModal(const std::string& address, const std::string& html,
                                    bool mapToVirtualDomains) {
    FAddress = address;
    FHTML = html;
    FMapToVirtualDomains = mapToVirtualDomains;
    if (!address.empty()) Caption = CaptionFromAddress(address);
    FPlacement->LoadAppPosition();
    if (RequestedBounds.Right - RequestedBounds.Left > 0 && RequestedBounds.Bottom - RequestedBounds.Top > 0)
        FPlacement->UseBounds(RequestedBounds);
    FVisible = true;
    FFrame = std::make_unique<TProgramWindowFrame>(Caption, kMinimumWidth, kMinimumHeight);
    const kv::platform::TRect wish = FPlacement->Bounds();
    FFrame->PlaceWhenHeld(wish.Left, wish.Top, wish.Right - wish.Left, wish.Bottom - wish.Top);
    std::weak_ptr<bool> alive = FAlive;
    FStand = std::make_unique<TModalWindowStand>(
        [frame = FFrame.get()] { return frame->Window(); },
        [browser = FBrowser.get(), frame = FFrame.get(), alive](bool covered) {
            // The frame keeps the user's close and the keys from the browser's window at once; the
            // page's cover comes once the page runs the script.
            frame->SetCovered(covered, [alive] {
                if (auto token = alive.lock(); token && *token) TModalWindowStand::BringFrontWindowForward();
            });
            if (browser->WebViewCreated()) browser->ExecuteScriptNoRes(PopupCoverScript(covered));
        },
        [frame = FFrame.get()](std::uint32_t owner) { frame->StandOver(owner); });
    FBrowser->SetWindowTitle(Caption);
    std::shared_ptr<TCompletionFlag> closed = FClosed = std::make_shared<TCompletionFlag>(0);
    if (!FBrowser->EdgeExists()) {
        // Closed the moment it showed, the window was shown: its page is left, nothing failed.
        if (FBrowser->WindowClosedInItsStart()) {
            Close();
            return true;
        }
        FVisible = false;
        FStand.reset();
        FFrame.reset();
        return false;
    }
    HoldBrowserWindow();
    WaitForFlagProcessingMessages(*closed, UINT32_MAX);
    return true;
}

// The browser's window comes into the window's frame as soon as it is there.
void TPopupBrowserWindow::HoldBrowserWindow() {
    if (FFrame && FBrowser->BrowserProcessID() > 0)
        FFrame->Hold(static_cast<pid_t>(FBrowser->BrowserProcessID()));
}

void TPopupBrowserWindow::WebViewCreated() {
    HoldBrowserWindow();
    FBrowser->AddWebResourceRequestedFilter(std::string(UIOrigin) + "/*",
                                            kv::platform::TWebResourceContext::All);
    FPlacement->BrowserCreated();
    if (!FAddress.empty()) FBrowser->Navigate(FAddress);
    if (!FHTML.empty()) FBrowser->NavigateToString(FHTML, true, FMapToVirtualDomains);
}

void TPopupBrowserWindow::Close() {
    if (!FVisible) return;
    FVisible = false;
    FStand.reset();
    FPlacement->RememberBounds();
    FPlacement->SaveAppPosition();
    FBrowser->CloseBrowserProcess();
    // The browser's window has gone with its browser; the empty frame goes.
    FFrame.reset();
    // The next showing gets a browser started ahead again.
    if (FKeepBrowserReady && !FOwner.ProgramEnding()) FBrowser->PrepareBrowser();
    *FClosed = 1;
}

void TPopupBrowserWindow::KeepBrowserReady() {
    FKeepBrowserReady = true;
    // The program window's own start has the machine first; a showing before then starts the
    // browser itself, as without this.
    FPrepareDelay = std::make_unique<kv::base::TMyTimer32>();
    std::weak_ptr<bool> alive = FAlive;
    FPrepareDelay->SetOnTimer([this, alive](kv::base::TMyTimer32& timer) {
        timer.SetEnabled(false);
        auto token = alive.lock();
        if (token && *token && FKeepBrowserReady && !FVisible && !FOwner.ProgramEnding()) FBrowser->PrepareBrowser();
    });
    FPrepareDelay->SetInterval(kPrepareDelayMs);
    FPrepareDelay->SetEnabled(true);
}

void TPopupBrowserWindow::ScriptDialogOpening(kv::platform::TScriptDialogOpeningArgs& dialog) {
    if (dialog.Kind != kv::platform::TScriptDialogKind::BeforeUnload) {
        // The page's questions (deleting the buyer or product shown) are the user's to answer, in
        // the dialog the browser shows in the window; without that dialog, or once the program
        // ends, the page hears "Abbrechen" at once and never waits.
        if (!FOwner.ProgramEnding()) dialog.LetUserAnswer();
        return;
    }
    // The program closes the window or ends: the page goes.
    if (FOwner.ProgramEnding() || !FVisible) {
        dialog.Accept();
        return;
    }
    // A pop-up stands over the window: closing the window brings the pop-up forward and ends nothing.
    if (FStand && FStand->Covered()) {
        RequestWindowActivation(TModalWindowStand::FrontWindow());
        return;
    }
    // The user closed the window (its X, the window manager) while the page holds unsaved changes:
    // the window stays and the page asks its own question, as the program window does.
    std::weak_ptr<bool> alive = FAlive;
    Await([this, alive] {
        if (auto token = alive.lock(); token && *token && FVisible && !FOwner.ProgramEnding())
            FBrowser->ExecuteScriptNoRes("if (typeof KvAskClosing === 'function') KvAskClosing();");
    });
}

void TPopupBrowserWindow::ShowCaption() {
    if (FFrame) FFrame->SetCaption(Caption);
    if (!FVisible || !FBrowser->WebViewCreated()) return;
    FBrowser->ExecuteScriptNoRes("document.title = " + kv::appdata::QuoteJavaScriptString(Caption, '"') +
                                 ";");
}

void TPopupBrowserWindow::WebMessageReceived(TObject* Sender, TWebMessageReceivedEventArgs& Args) {
    FOwner.mainEdgeBrowserWebMessageReceived(Sender, Args);
    std::string text;
    if (kv::platform::Failed(Args.ArgsInterface().TryGetWebMessageAsString(text))) return;
    if (text.find("ChangeWindowTitle:") == std::string::npos) return;
    Caption = "Kalvora - " + text.substr(text.find(':') + 1);
    ShowCaption();
}

}  // namespace kv::host
