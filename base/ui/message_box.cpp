/*
 * Shows a modal Qt message box and returns the user's answer as an id, with idVerificationTicked
 * added when the box's check box is ticked. Plain text is escaped and markup is taken as it is;
 * both then go through Show, which moves the call to the main thread and waits for the answer
 * there. ShowOnMainThread builds the box, or prints the text and picks an answer itself when there
 * is no QApplication. A clicked link goes to OpenMsgBoxLink, which can open a second box over the
 * first to report a failure.
 */
#include "base/ui/message_box.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <cstdio>

#include "base/event_loop.h"
#include "base/shell_execute.h"

namespace kv::base {
namespace {

struct TButtonFlag {
    int Flag;
    QMessageBox::StandardButtons Buttons;
};

// Each flag's buttons; Abort, Retry and Ignore are shown as such, so all three answers can be given.
constexpr TButtonFlag buttonFlags[] = {
    {mbAbortRetryIgnore, QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore},
    {mbOK, QMessageBox::Ok},
    {mbOKCancel, QMessageBox::Ok | QMessageBox::Cancel},
    {mbRetryCancel, QMessageBox::Retry | QMessageBox::Cancel},
    {mbYesNo, QMessageBox::Yes | QMessageBox::No},
    {mbYesNoCancel, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel},
};

// An entry counts as soon as it shares a bit with flags, and the buttons of matching entries are
// joined. Flags of 0 match nothing and give Ok, so the box has a button to close it with.
QMessageBox::StandardButtons ButtonsOf(int flags) {
    QMessageBox::StandardButtons buttons;
    for (const auto& entry : buttonFlags)
        if (flags & entry.Flag) buttons |= entry.Buttons;
    return buttons ? buttons : QMessageBox::Ok;
}

// The default covers Cancel and also NoButton, which Qt reports when no standard button was
// clicked.
int ResultOf(QMessageBox::StandardButton button) {
    switch (button) {
        case QMessageBox::Ok: return idOK;
        case QMessageBox::Abort: return idAbort;
        case QMessageBox::Retry: return idRetry;
        case QMessageBox::Ignore: return idIgnore;
        case QMessageBox::Yes: return idYes;
        case QMessageBox::No: return idNo;
        default: return idCancel;
    }
}

QMessageBox::Icon IconOf(std::uint8_t msgType) {
    switch (msgType) {
        case mtError: return QMessageBox::Critical;
        case mtWarning: return QMessageBox::Warning;
        case mtQuestion:
        case mtConfirmation: return QMessageBox::Question;
        default: return QMessageBox::Information;
    }
}

// Without a GUI (before the application object exists) the text goes to the error output and the
// answer is the one that starts nothing: Cancel or No where the box offers it.
int AnswerWithoutGui(const std::string& text, const std::string& caption, int buttons) {
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    // Goes by the buttons the box would have shown, in the order Cancel, No, Abort: a box with
    // Yes, No and Cancel answers idCancel, one with Yes and No answers idNo. Only a box with none
    // of the three answers idOK.
    QMessageBox::StandardButtons offered = ButtonsOf(buttons);
    if (offered & QMessageBox::Cancel) return idCancel;
    if (offered & QMessageBox::No) return idNo;
    if (offered & QMessageBox::Abort) return idAbort;
    return idOK;
}

int ShowOnMainThread(const std::string& markup, const std::string& plainForLog, const std::string& captionGiven,
                     std::uint8_t msgType, int buttons, const std::string& verificationText,
                     bool verificationChecked) {
    const std::string caption = captionGiven.empty() ? DefaultMsgBoxCaption(msgType) : captionGiven;
    // The cast also fails for a plain QCoreApplication, under which widgets cannot be created.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return AnswerWithoutGui(plainForLog, caption, buttons);

    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(QString::fromStdString(caption));
    box.setIcon(IconOf(msgType));
    box.setTextFormat(Qt::RichText);
    QString text = QString::fromStdString(markup);
    if (MsgBoxTextIsMainInstruction(msgType)) text = "<span style=\"font-size:large;font-weight:600\">" + text + "</span>";
    box.setText(text);
    box.setStandardButtons(ButtonsOf(buttons));
    // The label is found by the object name Qt gives it inside the box. If it is not found, the
    // box still appears, without this link handling.
    if (auto* label = box.findChild<QLabel*>("qt_msgbox_label")) {
        // With external links off, the label reports a click through linkActivated instead of
        // opening the address itself, so the click passes the address check in OpenMsgBoxLink.
        label->setOpenExternalLinks(false);
        label->setTextInteractionFlags(Qt::TextBrowserInteraction);
        QObject::connect(label, &QLabel::linkActivated, &box, [](const QString& url) { OpenMsgBoxLink(url.toStdString()); });
    }
    if (!verificationText.empty()) {
        // Created without a parent, as setCheckBox hands it to the box, which deletes it.
        auto* check = new QCheckBox(QString::fromStdString(verificationText));
        check->setChecked(verificationChecked);
        box.setCheckBox(check);
    }
    box.exec();
    int result = ResultOf(box.standardButton(box.clickedButton()));
    // The tick is added whichever button was clicked: Yes with a tick returns idYes +
    // idVerificationTicked, so a caller offering the check box must separate the two before
    // comparing.
    if (box.checkBox() && box.checkBox()->isChecked()) result += idVerificationTicked;
    return result;
}

// The lambda refers to this call's arguments and result, which works on another thread only
// because RunOnMainThreadAndWait does not return before the lambda has ended.
int Show(const std::string& markup, const std::string& plainForLog, const std::string& caption, std::uint8_t msgType,
         int buttons, const std::string& verificationText, bool verificationChecked) {
    int result = idCancel;
    auto show = [&] {
        result = ShowOnMainThread(markup, plainForLog, caption, msgType, buttons, verificationText, verificationChecked);
    };
    if (EventLoop().IsMainThread())
        show();
    else
        EventLoop().RunOnMainThreadAndWait(show);
    return result;
}

}  // namespace

// A type not listed gives an empty string, and so an empty window title when the caller gave no
// caption.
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

// Goes through the text once, so an ampersand it writes is not escaped again; calling it on text
// already escaped would turn &lt; into &amp;lt;. Bytes of multi-byte UTF-8 characters pass
// unchanged.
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
                // A CR LF pair makes one break, as does either alone: "a<b", CR LF, "c" becomes
                // "a&lt;b<br>c". The length is tested first because the CR may be the last
                // character.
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
    // The unescaped text goes along for the error output, where entities would be hard to read.
    return Show(MsgBoxEscape(text), text, caption, msgType, buttons, verificationText, verificationChecked);
}

int ShowMsgBoxWithLinks(const std::string& markup, const std::string& caption, std::uint8_t msgType, int buttons,
                        const std::string& verificationText, bool verificationChecked) {
    // The markup reaches the label unescaped, so plain values put into it must go through
    // MsgBoxEscape first.
    return Show(markup, markup, caption, msgType, buttons, verificationText, verificationChecked);
}

bool OpenMsgBoxLink(const std::string& url) {
    if (url.empty()) return false;
    // OpenDocument is reached only for an address that passed the check; a refused address and a
    // failed opening give the same message.
    if (IsAllowedWebAddress(url) && OpenDocument(url)) return true;
    ShowMsgBox("Kann Standard-Browser mit der URL " + url +
                   " nicht öffnen. Sie müssen von Hand Ihren Browser öffnen und die URL eingeben.",
               {}, mtError, mbOK);
    return false;
}

}  // namespace kv::base
