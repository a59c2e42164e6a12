#include "base/message_box.h"

#include <cstdio>
#include <mutex>

#include "base/event_loop.h"
#include "base/shell_execute.h"

namespace kv::base {
namespace {

std::mutex presenterLock;
TMsgBoxPresenter presenter;

int AnswerWithoutPresenter(const TMsgBoxRequest& request) {
    std::fprintf(stderr, "%s: %s\n", request.Caption.c_str(), request.PlainText.c_str());
    if (request.Buttons & (mbOKCancel | mbRetryCancel | mbYesNoCancel)) return idCancel;
    if (request.Buttons & mbYesNo) return idNo;
    if (request.Buttons & mbAbortRetryIgnore) return idAbort;
    return idOK;
}

int Show(TMsgBoxRequest request) {
    if (request.Caption.empty()) request.Caption = DefaultMsgBoxCaption(request.MsgType);
    if (request.VerificationText.empty()) request.VerificationChecked = false;
    int result = idCancel;
    auto show = [&] {
        TMsgBoxPresenter current;
        {
            std::lock_guard lock(presenterLock);
            current = presenter;
        }
        result = current ? current(request) : AnswerWithoutPresenter(request);
    };
    // A modal box belongs to the main thread; other threads wait for its answer.
    if (EventLoop().IsMainThread())
        show();
    else
        EventLoop().RunOnMainThreadAndWait(show);
    return result;
}

}  // namespace

void SetMsgBoxPresenter(TMsgBoxPresenter newPresenter) {
    std::lock_guard lock(presenterLock);
    presenter = std::move(newPresenter);
}

std::string DefaultMsgBoxCaption(std::uint8_t msgType) {
    switch (msgType) {
        case mtError: return "Fehler";
        case mtInformation: return "Information";
        case mtQuestion: return "Frage";
        case mtWarning: return "Warnung";
        case mtConfirmation: return "Bestätigung";
        default: return {};
    }
}

bool MsgBoxTextIsMainInstruction(std::uint8_t msgType) { return msgType == mtError || msgType == mtWarning; }

std::string MsgBoxEscape(std::string_view text) {
    std::string escaped;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        switch (c) {
            case '&': escaped += "&amp;"; break;
            case '<': escaped += "&lt;"; break;
            case '>': escaped += "&gt;"; break;
            case '"': escaped += "&quot;"; break;
            case '\'': escaped += "&#39;"; break;
            case '\r':
                if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
                escaped += "<br>";
                break;
            case '\n': escaped += "<br>"; break;
            default: escaped += c;
        }
    }
    return escaped;
}

int ShowMsgBox(const std::string& text, const std::string& caption, std::uint8_t msgType, int buttons,
               const std::string& verificationText, bool verificationChecked) {
    return Show({MsgBoxEscape(text), text, caption, msgType, buttons, verificationText, verificationChecked});
}

int ShowMsgBoxWithLinks(const std::string& markup, const std::string& caption, std::uint8_t msgType, int buttons,
                        const std::string& verificationText, bool verificationChecked) {
    return Show({markup, markup, caption, msgType, buttons, verificationText, verificationChecked});
}

bool OpenMsgBoxLink(const std::string& url) {
    if (url.empty()) return false;
    if (IsAllowedWebAddress(url) && OpenDocument(url)) return true;
    ShowMsgBox("Kann Standard-Browser mit der URL " + url +
                   " nicht öffnen. Sie müssen von Hand Ihren Browser öffnen und die URL eingeben.",
               {}, mtError, mbOK);
    return false;
}

}  // namespace kv::base
