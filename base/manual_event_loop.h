#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "base/event_loop.h"

namespace kv::base {

// The event loop without a GUI: a queue of work that the main thread drains in ProcessMessages.
// The main thread is the one set with SetMainThread, else the first thread that asks.
// Used by tests and by code that runs before the program's Qt loop exists.
class TManualEventLoop : public IEventLoop {
public:
    void RunOnMainThread(std::function<void()> work) override;
    void RunOnMainThreadAndWait(std::function<void()> work) override;
    // Runs the work that was queued when the call began; work queued meanwhile waits for the next call,
    // so work that queues itself again cannot keep the caller here forever. When a piece of work throws,
    // the rest stays queued and the exception reaches the caller.
    void ProcessMessages() override;
    void ProcessMessagesOrWait(std::chrono::milliseconds maxWait) override;
    bool IsMainThread() const override;
    bool Terminated() const override;

    void SetMainThread(std::thread::id id);
    void Terminate();
    // Waits until work is queued or the timeout passes; true when work is pending. For loops in tests
    // that have nothing else to do until another thread posts.
    bool WaitForWork(std::chrono::milliseconds timeout);
    // Runs ProcessMessages until done() holds or the timeout passes; true when done() held.
    bool ProcessUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);
    std::size_t PendingCount() const;

private:
    std::thread::id MainThreadId() const;

    mutable std::mutex FLock;
    std::condition_variable FWorkArrived;
    std::deque<std::function<void()>> FQueue;
    mutable std::optional<std::thread::id> FMainThread;
    bool FTerminated = false;
};

}  // namespace kv::base
