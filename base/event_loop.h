#pragma once

#include <chrono>
#include <functional>

namespace kv::base {

// What the base, database and application-data layers need of the program's message loop, without
// knowing which loop it is: the program installs its Qt loop, tests a TManualEventLoop.
// Work that arrives on other threads reaches the main thread only through RunOnMainThread*.
class IEventLoop {
public:
    virtual ~IEventLoop() = default;

    // Queues work for the main thread and returns at once (also when called on the main thread).
    virtual void RunOnMainThread(std::function<void()> work) = 0;
    // Runs work on the main thread and returns when it ran; on the main thread it runs at once.
    // Exceptions of work reach the caller.
    virtual void RunOnMainThreadAndWait(std::function<void()> work) = 0;
    // Runs what is pending for the main thread (the class library's ProcessMessages); main thread only.
    virtual void ProcessMessages() = 0;
    // Runs what is pending for the main thread; when nothing is, sleeps until work arrives or maxWait
    // has passed, and runs what arrived. Main thread only. Waits use it, so they never spin a core.
    // The default sleeps in short steps; the program's loops wake at once for new work.
    virtual void ProcessMessagesOrWait(std::chrono::milliseconds maxWait);
    virtual bool IsMainThread() const = 0;
    // True once the application is ending; waits and retries stop early then.
    virtual bool Terminated() const = 0;
};

// The loop in use. Until one is installed, a TManualEventLoop whose main thread is the first
// thread that asks.
IEventLoop& EventLoop();
// Installs a loop (the caller keeps it alive); nullptr goes back to the built-in manual loop.
void SetEventLoop(IEventLoop* loop);

// For the loops' RunOnMainThreadAndWait: hands post a wrapper of work, waits until the wrapper ran,
// and passes on what work threw.
void PostAndWait(const std::function<void(std::function<void()>)>& post, std::function<void()> work);

}  // namespace kv::base
