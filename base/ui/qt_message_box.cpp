// The program's message box shown with Qt.
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMessageBox>

#include "base/message_box.h"
#include "base/ui/input_hold.h"
#include "base/ui/qt_message_box.h"

namespace kv::base {
namespace {

struct TButtonFlag {
    int Flag;
    QMessageBox::StandardButtons Buttons;
};

// Each flag's buttons; Abort, Retry and Ignore are shown as such, so all three answers can be given.
const TButtonFlag buttonFlags[] = {
    {mbAbortRetryIgnore, QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore},
    {mbOK, QMessageBox::Ok},
    {mbOKCancel, QMessageBox::Ok | QMessageBox::Cancel},
    {mbRetryCancel, QMessageBox::Retry | QMessageBox::Cancel},
    {mbYesNo, QMessageBox::Yes | QMessageBox::No},
    {mbYesNoCancel, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel},
};

// Matching entries are joined, so Ok is left for flags that share no bit with the table.
QMessageBox::StandardButtons ButtonsOf(int flags) {
    QMessageBox::StandardButtons buttons;
    for (const auto& entry : buttonFlags)
        if (flags & entry.Flag) buttons |= entry.Buttons;
    return buttons ? buttons : QMessageBox::Ok;
}

// NoButton, Qt's answer when no standard button was clicked, ends in the default and counts as
// idCancel.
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

// Questions and confirmations share an icon; a type not listed gets the information icon.
QMessageBox::Icon IconOf(std::uint8_t msgType) {
    switch (msgType) {
        case mtError: return QMessageBox::Critical;
        case mtWarning: return QMessageBox::Warning;
        case mtQuestion:
        case mtConfirmation: return QMessageBox::Question;
        default: return QMessageBox::Information;
    }
}

}  // namespace

// Builds the box from the request, blocks until it is closed and returns the answer's id, plus
// idVerificationTicked when the check box is ticked. It creates widgets, so it must run on the
// QApplication's thread. The caption is used as given, even when empty.
int ShowQtMessageBox(const TMsgBoxRequest& request) {
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(QString::fromStdString(request.Caption));
    box.setIcon(IconOf(request.MsgType));
    box.setTextFormat(Qt::RichText);
    const QString mainInstruction = "<span style=\"font-size:large;font-weight:600\">%1</span>";
    const QString text = QString::fromStdString(request.Markup);
    // The heading is plain text and is escaped here, while Markup goes in as it is. With a
    // heading, only the heading is enlarged; without one, the text itself is enlarged for errors
    // and warnings.
    if (!request.Heading.empty()) {
        box.setText(mainInstruction.arg(QString::fromStdString(MsgBoxEscape(request.Heading))));
        box.setInformativeText(text);
    } else {
        // arg replaces the %1 of the template only, so a percent sign in the text stays as it is.
        box.setText(MsgBoxTextIsMainInstruction(request.MsgType) ? mainInstruction.arg(text) : text);
    }
    box.setStandardButtons(ButtonsOf(request.Buttons));
    // The text lies in the main label, or below the heading in the informative one.
    for (const char* name : {"qt_msgbox_label", "qt_msgbox_informativelabel"}) {
        auto* label = box.findChild<QLabel*>(name);
        // Qt creates the informative label when an informative text is set, so this search must
        // follow the texts above, and without a heading that label is absent.
        if (!label) continue;
        label->setTextFormat(Qt::RichText);
        // Clicks then arrive as linkActivated and go through OpenMsgBoxLink rather than straight
        // to the browser.
        label->setOpenExternalLinks(false);
        label->setTextInteractionFlags(Qt::TextBrowserInteraction);
        QObject::connect(label, &QLabel::linkActivated, &box,
                         [](const QString& url) { OpenMsgBoxLink(url.toStdString()); });
    }
    if (!request.VerificationText.empty()) {
        auto* check = new QCheckBox(QString::fromStdString(request.VerificationText));
        check->setChecked(request.VerificationChecked);
        // The box takes ownership of the check box.
        box.setCheckBox(check);
    }
    // A box that asks takes no answer given before the user could see it.
    if (box.buttons().size() > 1) new TInputHoldWhileNew(&box);
    // The Show event sent in here starts the hold's delay of 500 ms, so the hold must exist before
    // this call. A box with a single button gets no hold and can be answered at once.
    box.exec();
    int result = ResultOf(box.standardButton(box.clickedButton()));
    // Added to the button's id, whichever button it was: No with a tick returns idNo +
    // idVerificationTicked.
    if (box.checkBox() && box.checkBox()->isChecked()) result += idVerificationTicked;
    return result;
}

}  // namespace kv::base
