// A window just shown that takes no clicks and keys for a moment.
#include "base/ui/input_hold.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>

namespace kv::base {
namespace {

bool IsInput(QEvent::Type type) {
    switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Shortcut:
        case QEvent::ShortcutOverride:
        case QEvent::ContextMenu:
        case QEvent::Wheel:
            return true;
        default:
            return false;
    }
}

}  // namespace

TInputHoldWhileNew::TInputHoldWhileNew(QWidget* window) : QObject(window), FWindow(window) {
    window->setProperty(TakesInputProperty, false);
    // The application sees each event before the control it is meant for.
    qApp->installEventFilter(this);
}

TInputHoldWhileNew::~TInputHoldWhileNew() {
    qApp->removeEventFilter(this);
}

bool TInputHoldWhileNew::eventFilter(QObject* watched, QEvent* event) {
    if (!FWindow) return false;
    if (watched == FWindow && event->type() == QEvent::Show && !FShown) {
        FShown = true;
        QTimer::singleShot(InputHoldDelay, this, [this] { TakeInput(); });
        return false;
    }
    if (!IsInput(event->type()) || !watched->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (widget != FWindow && !FWindow->isAncestorOf(widget)) return false;
    // Taken as handled, so that no shortcut of the window acts on the key either.
    if (event->type() == QEvent::ShortcutOverride) event->accept();
    return true;
}

void TInputHoldWhileNew::TakeInput() {
    qApp->removeEventFilter(this);
    if (FWindow) FWindow->setProperty(TakesInputProperty, true);
}

}  // namespace kv::base
