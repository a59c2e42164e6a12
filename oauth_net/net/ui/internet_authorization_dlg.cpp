// The dialog that asks for the user name and password a web server demands.
#include "oauth_net/net/ui/internet_authorization_dlg.h"

#include <QApplication>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "oauth_net/net/credential_prompt.h"

namespace kv::net {

// Builds a modal dialog with two edits and two buttons and connects it to the program's credential
// prompt. InstallInternetAuthorizationDialog registers a callback that creates a dialog for each
// request, runs it and copies the typed texts out on acceptance. The constructor sets the dialog
// as event filter on both edits, and eventFilter turns Enter there into a move of the focus.
TInternetAuthorizationDlg::TInternetAuthorizationDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Authentifizierung erforderlich");
    QFont font("Tahoma");
    font.setPointSize(8);
    setFont(font);

    auto* panel = new QFrame(this);
    panel->setFrameShape(QFrame::StyledPanel);
    auto* icon = new QLabel(panel);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(32, 32));
    auto* text = new QLabel(
        "Für den Zugriff auf die Webseite ist Benutzername und Passwort erforderlich. Bitte geben Sie die Daten ein.",
        panel);
    text->setWordWrap(true);
    text->setTextFormat(Qt::PlainText);
    UserNameEdit = new QLineEdit(panel);
    PasswordEdit = new QLineEdit(panel);
    PasswordEdit->setEchoMode(QLineEdit::Password);

    auto* fields = new QFormLayout;
    fields->addRow("Benutzername:", UserNameEdit);
    fields->addRow("Passwort:", PasswordEdit);
    auto* textAndFields = new QVBoxLayout;
    textAndFields->addWidget(text);
    textAndFields->addLayout(fields);
    auto* panelLayout = new QHBoxLayout(panel);
    panelLayout->addWidget(icon, 0, Qt::AlignTop);
    panelLayout->addLayout(textAndFields, 1);

    OKButton = new QPushButton("OK", this);
    CancelButton = new QPushButton("Abbrechen", this);
    // Buttons in a QDialog are auto-default unless told otherwise, and Enter could then press one
    // of them.
    OKButton->setAutoDefault(false);
    CancelButton->setAutoDefault(false);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OKButton);
    buttons->addWidget(CancelButton);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(panel);
    layout->addLayout(buttons);
    setMinimumWidth(380);

    // The filter sees key presses before the edits do; without it Enter would not reach
    // eventFilter below.
    UserNameEdit->installEventFilter(this);
    PasswordEdit->installEventFilter(this);
}

void TInternetAuthorizationDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Brings the window to the front and asks for the keyboard focus, so that typing goes to the
    // dialog.
    raise();
    activateWindow();
}

bool TInternetAuthorizationDlg::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            focusNextChild();
            // True ends the handling of the key, so neither the edit nor the dialog gets to see
            // Enter. Other keys take the normal path, which keeps Esc working as cancel.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// The callback captures nothing, so it can be kept for as long as the program runs.
void InstallInternetAuthorizationDialog() {
    SetCredentialPrompt([](std::string& userName, std::string& password) {
        TInternetAuthorizationDlg dialog(QApplication::activeWindow());
        // On cancel the caller's strings stay as they were, and only the false result tells of it.
        if (dialog.exec() != QDialog::Accepted) return false;
        // Copied while the dialog still exists, since the edits are destroyed with it on return.
        // toStdString gives UTF-8.
        userName = dialog.UserNameEdit->text().toStdString();
        password = dialog.PasswordEdit->text().toStdString();
        return true;
    });
}

}  // namespace kv::net
