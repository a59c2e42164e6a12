// The web-message dispatcher: every message a page posts arrives here, is matched against the
// command table and runs its row's action on this window, deferred on the main thread.
#include "host/main_window/main_window.h"

#include "host/windows/pdf_creator_window.h"
#include "host/windows/popup_windows.h"
#include "host/commands/reply_scripts.h"

#include "appdata/script_quoting.h"

#include <cstdio>

namespace kv::host {

void TMain::mainEdgeBrowserWebMessageReceived(TObject* Sender, TWebMessageReceivedEventArgs& Args) {
    const kv::platform::TWebMessageReceivedArgs& message = Args.ArgsInterface();
    // Only the program's own pages may command it; a page of another origin in a pop-up may not.
    if (!IsUIOriginAddress(message.Source)) return;
    std::string text;
    if (kv::platform::Failed(message.TryGetWebMessageAsString(text))) return;
    // Shared, because the deferred call below still needs the context after this handler has
    // returned.
    auto context = std::make_shared<TWebMessageContext>();
    // A sender of another type gives null here, which IsLiveBrowser later answers with false.
    context->EdgeBrowser = dynamic_cast<TEdgeBrowserWrapper*>(Sender);
    context->Main = this;
    std::optional<TMatchedWebMessage> matched = MatchWebMessage(text, *context);
    if (!matched) return;
    // The window may be destroyed before the deferred call runs; the token tells the call so
    // before it touches this.
    std::weak_ptr<bool> alive = FAlive;
    Await([this, alive, run = matched->Run, context] {
        if (auto token = alive.lock(); token && *token) RunCommand(run, context);
    });
}

void TMain::RunGuarded(const TWebMessageContextPtr& context, const std::function<void()>& action) {
    try {
        action();
    } catch (const std::exception& error) {
        // An action that has reported its own error sets ErrorReported, so the user doesn't get a
        // second message for the same failure.
        std::fprintf(stderr, "kv: action failed: %s\n", error.what());
        // Whatever the action left behind, the page is unblocked and shows what went wrong.
        if (!context->ErrorReported) ReportActionError(*context, error.what());
    }
}

void TMain::RunCommand(TWebCommandAction run, const TWebMessageContextPtr& context) {
    // Declared outside the guarded call, so it also lasts while an error is being reported.
    TOffScreenUse use(*this);
    RunGuarded(context, [&] { run(*this, *context); });
}

// Keeps the closing text and the page's kvHoldClosing flag set for as long as an action runs, and
// takes both back when the scope ends, by an exception too.
class TMain::THeldClose {
public:
    THeldClose(TMain& main, const std::string& closingText) : FMain(main) {
        // Only the outermost holder with a text takes hold. If one with "A" is active, an inner
        // one with "B" changes nothing, and its destructor leaves "A" in place.
        FHolds = !closingText.empty() && FMain.FClosingText.empty();
        if (!FHolds) return;
        FMain.FClosingText = closingText;
        FMain.FMainEdgeBrowser->ExecuteScriptNoRes("window.kvHoldClosing = true;");
    }
    ~THeldClose() {
        if (!FHolds) return;
        FMain.FClosingText.clear();
        FMain.FMainEdgeBrowser->ExecuteScriptNoRes("window.kvHoldClosing = false;");
    }
    // A copy would release the hold a second time, possibly while another action has it.
    THeldClose(const THeldClose&) = delete;
    THeldClose& operator=(const THeldClose&) = delete;

private:
    TMain& FMain;
    bool FHolds = false;
};

void TMain::RunRecordedAction(const std::function<void()>& action, const std::string& closingText) {
    // Destroyed in reverse order: the closing hold ends first, while the action still counts as
    // running.
    TRecordedAction running(*this);
    THeldClose held(*this, closingText);
    action();
}

// Calling it again is harmless to the page, because an existing cover ends the script at once. The
// text is set through textContent, so characters such as < appear as they are and are not read as
// markup.
void TMain::CoverPageWhileClosing() {
    FMainEdgeBrowser->ExecuteScriptNoRes(
        "(function() { if (document.getElementById('kvClosingCover')) return;"
        " var cover = document.createElement('div'); cover.id = 'kvClosingCover'; cover.setAttribute('role', 'alert');"
        " cover.style.cssText = 'position:fixed;left:0;top:0;right:0;bottom:0;z-index:2147483647;display:flex;"
        "align-items:center;justify-content:center;padding:2em;text-align:center;background:rgba(255,255,255,0.94);"
        "color:#007fff;font:bold 1.6em sans-serif';"
        " cover.textContent = " +
        kv::appdata::QuoteJavaScriptString(FClosingText, '"') +
        "; document.documentElement.appendChild(cover); })();");
}

// Compares addresses and reads nothing through the pointer, so it may be asked about a browser
// whose window has since been destroyed. Deferred actions call it before they use
// context.EdgeBrowser.
bool TMain::IsLiveBrowser(const TEdgeBrowserWrapper* browser) {
    if (!browser) return false;
    if (browser == FMainEdgeBrowser.get()) return true;
    if (FPDFCreatorWnd && browser == &FPDFCreatorWnd->EdgeBrowser()) return true;
    if (FEditWindow && browser == &FEditWindow->Browser()) return true;
    return FOpenPopup && browser == &FOpenPopup->Browser();
}

bool TMain::IsMainBrowser(const TEdgeBrowserWrapper* browser) {
    return browser && browser == FMainEdgeBrowser.get();
}

// The main browser and null match neither window, so nothing happens for them.
void TMain::CloseWindowOf(const TEdgeBrowserWrapper* browser) {
    if (FOpenPopup && browser == &FOpenPopup->Browser()) FOpenPopup->Close();
    if (FEditWindow && browser == &FEditWindow->Browser()) FEditWindow->Close();
}

void TMain::CloseEditWindow() {
    if (FEditWindow) FEditWindow->Close();
}

// Returns false when the asking window is gone; the reply is then dropped and not sent to another
// page.
bool TMain::ReplyScript(TWebMessageContext& context, const std::string& script) {
    if (!IsLiveBrowser(context.EdgeBrowser)) return false;
    return context.EdgeBrowser->ExecuteScriptNoRes(script);
}

void TMain::ReportActionError(TWebMessageContext& context, const std::string& text) {
    // Set even if the reply can't be delivered, so RunGuarded does not try again.
    context.ErrorReported = true;
    ReplyScript(context, ErrorPopupScript(text));
}

}  // namespace kv::host
