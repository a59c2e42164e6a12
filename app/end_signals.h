#pragma once

#include <QObject>

#include <functional>
#include <memory>

class QSocketNotifier;

namespace kv::app {

// SIGTERM, SIGHUP and SIGINT (a logout, a closed terminal, Ctrl+C) end the program the way the user
// closing its window does. The handler only writes a byte into a pipe; the close itself runs from
// the Qt event loop on the main thread, where everything it touches lives. While the object lives
// the signals are caught; afterwards they act as before. One object per process, main thread only.
class TEndSignals {
public:
    explicit TEndSignals(std::function<void()> onEnd);
    ~TEndSignals();
    TEndSignals(const TEndSignals&) = delete;
    TEndSignals& operator=(const TEndSignals&) = delete;

private:
    std::function<void()> FOnEnd;
    std::unique_ptr<QSocketNotifier> FNotifier;
};

}  // namespace kv::app
