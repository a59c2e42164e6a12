// The dialog in which the user ticks the accounts to log out.
#include "oauth_net/oauth2/ui/oauth2_accounts_select_dlg.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "oauth_net/oauth2/ui/my_check_list_box.h"

namespace kv::net {

// Offers a check list of accounts with OK and Cancel buttons. The list's two callbacks, the key
// handling in eventFilter and showEvent all end in UpdateOKButton, which asks the list whether an
// item is checked and sets OK to match. The constructor adds no accounts; whoever opens the dialog
// puts them into OAuth2ChkLB.
TOAuth2AccountsSelectDlg::TOAuth2AccountsSelectDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle("OAuth2 - Logout");
    resize(465, 296);
    InfoLabel = new QLabel(this);
    InfoLabel->setWordWrap(true);
    OAuth2ChkLB = new TMyCheckListBox(this);
    OAuth2ChkLB->OnClickCheck = [this] { UpdateOKButton(); };
    OAuth2ChkLB->OnStateChange = [this](int) { UpdateOKButton(); };
    OAuth2ChkLB->installEventFilter(this);
    OKBtn = new QPushButton("OK", this);
    CancelBtn = new QPushButton("Abbrechen", this);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(InfoLabel);
    layout->addWidget(OAuth2ChkLB);
    layout->addLayout(buttons);
}

void TOAuth2AccountsSelectDlg::UpdateOKButton() { OKBtn->setEnabled(OAuth2ChkLB->IsOneChecked()); }

void TOAuth2AccountsSelectDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A new push button starts enabled, so without this call an empty list would appear with OK
    // active.
    UpdateOKButton();
}

bool TOAuth2AccountsSelectDlg::eventFilter(QObject* watched, QEvent* event) {
    if (watched == OAuth2ChkLB && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // The modifiers must be Ctrl alone; Ctrl+Shift+A, for example, goes on to the list.
        if (key->modifiers() == Qt::ControlModifier && (key->key() == Qt::Key_A || key->key() == Qt::Key_U)) {
            if (key->key() == Qt::Key_A)
                OAuth2ChkLB->CheckAll();
            else
                OAuth2ChkLB->UnCheckAll();
            UpdateOKButton();
            // True ends the event here, so the list does not handle the key a second time.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace kv::net
