// The small window shown while the user signs in in the external browser.
#include "oauth_net/oauth2/ui/oauth2_wait_wnd.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "base/shell_execute.h"
#include "oauth_net/oauth2/oauth2_manager.h"

namespace kv::net {

TOAuth2WaitWnd::TOAuth2WaitWnd(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Kalvora - OAuth2 Authentication");
    // CustomizeWindowHint with only the title hint leaves the title bar without a close button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(488, 100);
    auto* label = new QLabel(
        "Warte 3 Minuten auf Rückmeldung von externem Browser. \nKlicken Sie auf \"Abbrechen\", um die "
        "Authentisierung abzubrechen.",
        this);
    label->setWordWrap(true);
    CancelBtn = new QPushButton("Abbrechen", this);
    connect(CancelBtn, &QPushButton::clicked, this, [this] {
        // CloseAllowed must be true before close(), because closeEvent ignores the event otherwise
        // and the window would stay.
        kv::base::AbortShellExecuteWait();
        CloseAllowed = true;
        close();
    });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(CancelBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addLayout(buttons);
}

void TOAuth2WaitWnd::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // QRect::right() is the last column inside the area, hence the + 1: for columns 0 to 1919,
        // x becomes 1919 + 1 - 488 = 1432 and the window ends flush with the edge.
        move(area.right() + 1 - width(), area.bottom() + 1 - height());
    }
    raise();
    activateWindow();
}

void TOAuth2WaitWnd::closeEvent(QCloseEvent* event) {
    if (CloseAllowed)
        QDialog::closeEvent(event);
    else
        event->ignore();
}

// Esc reaches a dialog through reject(), not closeEvent(), so the same flag has to guard both.
void TOAuth2WaitWnd::reject() {
    if (CloseAllowed) QDialog::reject();
}

void InstallOAuth2WaitWindow() {
    TSASLOAuthDM::SetWaitWindowOpener([]() -> std::function<void()> {
        // The dialog deletes itself on closing, for instance after "Abbrechen". The QPointer then
        // turns null, and the returned closer does nothing instead of touching a deleted window.
        QPointer<TOAuth2WaitWnd> window = new TOAuth2WaitWnd(QApplication::activeWindow());
        window->show();
        return [window] {
            if (window) {
                window->CloseAllowed = true;
                window->close();
            }
        };
    });
}

}  // namespace kv::net
