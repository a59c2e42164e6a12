// The end signals (SIGTERM, SIGHUP, SIGINT) turned into the program window's own close.
#include "app/end_signals.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace kv::app {

namespace {

constexpr int EndSignalNumbers[] = {SIGTERM, SIGHUP, SIGINT};
// The pipe between the handler and the event loop: [0] read by the loop, [1] written by the handler.
int EndPipe[2] = {-1, -1};
struct sigaction PreviousActions[std::size(EndSignalNumbers)];

void OnEndSignal(int) {
    const int savedErrno = errno;
    const char byte = 1;
    // A full pipe already holds a request to end; nothing is lost when this write fails.
    [[maybe_unused]] const ssize_t written = ::write(EndPipe[1], &byte, 1);
    errno = savedErrno;
}

}  // namespace

TEndSignals::TEndSignals(std::function<void()> onEnd) : FOnEnd(std::move(onEnd)) {
    if (::pipe2(EndPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    FNotifier = std::make_unique<QSocketNotifier>(EndPipe[0], QSocketNotifier::Read);
    QObject::connect(FNotifier.get(), &QSocketNotifier::activated, [this] {
        char bytes[16];
        while (::read(EndPipe[0], bytes, sizeof bytes) > 0) {
        }
        if (FOnEnd) FOnEnd();
    });
    struct sigaction action {};
    action.sa_handler = OnEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < std::size(EndSignalNumbers); ++i) {
        ::sigaction(EndSignalNumbers[i], nullptr, &PreviousActions[i]);
        // A signal the program was started to ignore (nohup) stays ignored.
        if (PreviousActions[i].sa_handler == SIG_IGN) continue;
        ::sigaction(EndSignalNumbers[i], &action, nullptr);
    }
}

TEndSignals::~TEndSignals() {
    if (!FNotifier) return;
    for (std::size_t i = 0; i < std::size(EndSignalNumbers); ++i)
        ::sigaction(EndSignalNumbers[i], &PreviousActions[i], nullptr);
    FNotifier.reset();
    ::close(EndPipe[0]);
    ::close(EndPipe[1]);
    EndPipe[0] = EndPipe[1] = -1;
}

}  // namespace kv::app
