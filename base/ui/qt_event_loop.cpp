// The program's event loop: Qt's, on the thread that created the QApplication.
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

namespace {

// Posts call to the main thread so that it also ends there. Qt lets go of its own reference to a
// queued call only when the posting returns; when the main thread has run the call before that, the
// call would be destroyed on the posting thread, and with it whatever it holds (a browser
// connection destroyed on its own reader thread joins itself). So the main thread takes the call out
// and drops it right after running it; the posting thread is left an empty shell at most.
void PostToMainThread(std::function<void()> call) {
    auto pending = std::make_shared<std::function<void()>>(std::move(call));
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [pending] {
            std::function<void()> taken = std::move(*pending);
            *pending = nullptr;
            taken();
        },
        Qt::QueuedConnection);
}

}  // namespace

void TQtEventLoop::RunOnMainThread(std::function<void()> work) {
    PostToMainThread([state = FState, work = std::move(work)] { Run(*state, work); });
}

void TQtEventLoop::RunOnMainThreadAndWait(std::function<void()> work) {
    if (IsMainThread()) {
        work();
        return;
    }
    // A plain wait instead of Qt's blocking connection, so the exception of work reaches the caller.
    PostAndWait([](std::function<void()> wrapped) { PostToMainThread(std::move(wrapped)); }, std::move(work));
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
