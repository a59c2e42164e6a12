// The program's message boxes, shown by the installed presenter or answered without one.
#include "base/message_box.h"

#include "base/html_text.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "base/event_loop.h"
#include "base/shell_execute.h"

namespace kv::base {
namespace {

// Turns each kind of message box into one TMsgBoxRequest, which Show completes and hands to the
// presenter on the main thread, returning its answer. Plain text passes through MsgBoxEscape on
// the way, while markup with links goes in unchanged. presenterLock guards presenter, the state
// that SetMsgBoxPresenter replaces and Show reads. With no presenter set, the text goes to
// standard error and the button flags choose the answer.
std::mutex presenterLock;
TMsgBoxPresenter presenter;

int AnswerWithoutPresenter(const TMsgBoxRequest& request) {
    if (!request.Heading.empty())
        std::fprintf(stderr, "%s: %s\n%s\n", request.Caption.c_str(), request.Heading.c_str(), request.PlainText.c_str());
    else
        std::fprintf(stderr, "%s: %s\n", request.Caption.c_str(), request.PlainText.c_str());
    // Flags may be combined, so the order decides: mbYesNo with mbOKCancel (16 + 4 = 20) gives
    // idCancel, not idNo. With no flag set, all tests fail and the answer is idOK.
    if (request.Buttons & (mbOKCancel | mbRetryCancel | mbYesNoCancel)) return idCancel;
    if (request.Buttons & mbYesNo) return idNo;
    if (request.Buttons & mbAbortRetryIgnore) return idAbort;
    return idOK;
}

int Show(TMsgBoxRequest request) {
    if (request.Caption.empty()) request.Caption = DefaultMsgBoxCaption(request.MsgType);
    if (request.VerificationText.empty()) request.VerificationChecked = false;
    int result = idCancel;
    // Captures request and result by reference, which holds because both ways below run it before
    // Show returns.
    auto show = [&] {
        // Copied under the lock but called after its release: a presenter that opens another box
        // or sets a new presenter would otherwise lock the same mutex twice.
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
    // Each line break (CR LF, CR or LF) becomes one <br>.
    for (std::size_t i = 0; i < text.size();) {
        // With no break left, find_first_of gives npos, which min turns into the text's end.
        const std::size_t lineEnd = std::min(text.find_first_of("\r\n", i), text.size());
        escaped += HTMLEscape(text.substr(i, lineEnd - i));
        if (lineEnd == text.size()) break;
        escaped += "<br>";
        // For "a\r\nb" the break is at 1 and the next line starts at 3, giving a<br>b. A lone CR
        // at the very end compares unequal and advances by 1.
        i = lineEnd + (text.compare(lineEnd, 2, "\r\n") == 0 ? 2 : 1);
    }
    return escaped;
}

int ShowMsgBox(const std::string& text, const std::string& caption, std::uint8_t msgType, int buttons,
               const std::string& verificationText, bool verificationChecked) {
    return Show({MsgBoxEscape(text), text, caption, msgType, buttons, verificationText, verificationChecked, {}});
}

int ShowMsgBoxWithHeading(const std::string& heading, const std::string& text, const std::string& caption,
                          std::uint8_t msgType, int buttons, const std::string& verificationText,
                          bool verificationChecked) {
    return Show({MsgBoxEscape(text), text, caption, msgType, buttons, verificationText, verificationChecked, heading});
}

int ShowMsgBoxWithLinks(const std::string& markup, const std::string& caption, std::uint8_t msgType, int buttons,
                        const std::string& verificationText, bool verificationChecked) {
    // The markup also serves as PlainText, so without a presenter its tags are printed as they
    // are.
    return Show({markup, markup, caption, msgType, buttons, verificationText, verificationChecked, {}});
}

bool OpenMsgBoxLink(const std::string& url) {
    if (url.empty()) return false;
    // The address check comes first, so a refused address never reaches OpenDocument.
    if (IsAllowedWebAddress(url) && OpenDocument(url)) return true;
    ShowMsgBox("Kann Standard-Browser mit der URL " + url +
                   " nicht öffnen. Sie müssen von Hand Ihren Browser öffnen und die URL eingeben.",
               {}, mtError, mbOK);
    return false;
}

}  // namespace kv::base
