#include "base/ui/qt_event_loop.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <QTimer>
#include <QtGlobal>
#include <memory>
#include <stdexcept>

namespace kv::base {

TQtEventLoop::TQtEventLoop() {
    if (!QCoreApplication::instance()) throw std::logic_error("TQtEventLoop needs a QApplication");
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit,
                     QCoreApplication::instance(), [state = FState] { state->Terminated = true; });
    SetEventLoop(this);
}

TQtEventLoop::~TQtEventLoop() {
    if (&EventLoop() == this) SetEventLoop(nullptr);
}

void TQtEventLoop::Run(const TState& state, const std::function<void()>& work) noexcept {
    try {
        work();
    } catch (...) {
        if (state.OnException) {
            state.OnException(std::current_exception());
            return;
        }
        try {
            throw;
        } catch (const std::exception& e) {
            qWarning("Unhandled exception in posted work: %s", e.what());
        } catch (...) {
            qWarning("Unhandled exception in posted work");
        }
    }
}

void TQtEventLoop::RunOnMainThread(std::function<void()> work) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [state = FState, work = std::move(work)] { Run(*state, work); }, Qt::QueuedConnection);
}

void TQtEventLoop::RunOnMainThreadAndWait(std::function<void()> work) {
    if (IsMainThread()) {
        work();
        return;
    }
    // A plain wait instead of Qt's blocking connection, so the exception of work reaches the caller.
    PostAndWait(
        [](std::function<void()> wrapped) {
            QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(wrapped), Qt::QueuedConnection);
        },
        std::move(work));
}

void TQtEventLoop::ProcessMessages() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

void TQtEventLoop::ProcessMessagesOrWait(std::chrono::milliseconds maxWait) {
    // The timer's tick is an event of its own, so the loop sleeps no longer than maxWait.
    QTimer wake;
    wake.setSingleShot(true);
    wake.start(maxWait);
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

bool TQtEventLoop::IsMainThread() const {
    auto* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

bool TQtEventLoop::Terminated() const { return FState->Terminated; }

void TQtEventLoop::Terminate() { FState->Terminated = true; }

void TQtEventLoop::SetOnException(std::function<void(std::exception_ptr)> handler) {
    FState->OnException = std::move(handler);
}

}  // namespace kv::base
