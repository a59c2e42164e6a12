#pragma once

#include <atomic>
#include <exception>
#include <functional>
#include <memory>

#include "base/event_loop.h"

namespace kv::base {

// The program's event loop: Qt's, on the thread that created the QApplication. Work from other
// threads is posted to the application object, so it runs between the loop's other events.
// Construct after the QApplication; the constructor installs the loop with SetEventLoop and the
// destructor removes it again.
class TQtEventLoop : public IEventLoop {
public:
    TQtEventLoop();
    ~TQtEventLoop() override;
    TQtEventLoop(const TQtEventLoop&) = delete;
    TQtEventLoop& operator=(const TQtEventLoop&) = delete;

    void RunOnMainThread(std::function<void()> work) override;
    void RunOnMainThreadAndWait(std::function<void()> work) override;
    void ProcessMessages() override;
    void ProcessMessagesOrWait(std::chrono::milliseconds maxWait) override;
    bool IsMainThread() const override;
    bool Terminated() const override;
    void Terminate();

    // Receives what posted work throws; Qt's loop cannot carry exceptions. By default the text goes
    // to Qt's warning output. Set it before work is posted.
    void SetOnException(std::function<void(std::exception_ptr)> handler);

private:
    // Shared with work still queued, so work that runs after the loop object died stays safe.
    struct TState {
        std::atomic<bool> Terminated{false};
        std::function<void(std::exception_ptr)> OnException;
    };
    static void Run(const TState& state, const std::function<void()>& work) noexcept;

    std::shared_ptr<TState> FState = std::make_shared<TState>();
};

}  // namespace kv::base
