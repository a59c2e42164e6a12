// Keeping the program's dialogs and message boxes in front of the program window.
#include "host/main_window/dialog_presence.h"

#include "host/browser/edge_browser_wrapper.h"
#include "host/commands/reply_scripts.h"
#include "host/windows/modal_window_stand.h"
#include "host/windows/x11_windows.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QTimer>
#include <QWindow>

namespace kv::host {

TDialogPresence::TDialogPresence(TEdgeBrowserWrapper& mainBrowser) : FMainBrowser(mainBrowser) {
    if (qApp) qApp->installEventFilter(this);
}

TDialogPresence::~TDialogPresence() {
    if (qApp) qApp->removeEventFilter(this);
}

QWindow* TDialogPresence::BrowserWindow() {
    // A dialog that comes while a pop-up stands over the program window stands over the pop-up.
    std::uint32_t id = TModalWindowStand::FrontWindow();
    if (id == 0) {
        auto* environment = FMainBrowser.EnvironmentInterface();
        if (!environment) return nullptr;
        id = FindClientWindowOfProcess(environment->BrowserProcessId());
    }
    if (id == 0) return nullptr;
    if (id != FBrowserWindowId || !FBrowserWindow) {
        FBrowserWindow.reset(QWindow::fromWinId(id));
        FBrowserWindowId = id;
    }
    return FBrowserWindow.get();
}

bool TDialogPresence::eventFilter(QObject* watched, QEvent* event) {
    const auto type = event->type();
    if (type != QEvent::Show && type != QEvent::Hide) return false;
    auto* dialog = qobject_cast<QDialog*>(watched);
    if (!dialog || !dialog->isWindow()) return false;
    if (type == QEvent::Show) {
        // Set before the dialog's window is mapped, so the window manager sees it from the start.
        if (QWindow* parent = BrowserWindow(); parent && dialog->windowHandle() && !dialog->parentWidget())
            dialog->windowHandle()->setTransientParent(parent);
        if (FOpenDialogs++ == 0) FMainBrowser.ExecuteScriptNoRes(DialogCoverScript(true));
    } else if (FOpenDialogs > 0 && --FOpenDialogs == 0) {
        FMainBrowser.ExecuteScriptNoRes(DialogCoverScript(false));
        // Not from inside the dialog's hiding: whoever ran the dialog carries on first.
        if (OnAllClosed)
            QTimer::singleShot(0, this, [this] {
                if (FOpenDialogs == 0 && OnAllClosed) OnAllClosed();
            });
    }
    return false;
}

}  // namespace kv::host
