#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace kv::base {

// A worker thread with counted, cooperative suspension. It is created suspended; the first Resume
// starts it. Suspend (from any thread, the worker itself included) adds one to the count, Resume takes
// one away; the worker stops at its next CheckTerminated while the count is above zero.
// A derived class calls TerminateAndWait in its destructor, before its own members go.
class TSuspendableThread {
public:
    TSuspendableThread();
    virtual ~TSuspendableThread();
    TSuspendableThread(const TSuspendableThread&) = delete;
    TSuspendableThread& operator=(const TSuspendableThread&) = delete;

    void Suspend();
    void Resume();
    // True while the count is above zero or the thread has never been started.
    bool Suspended() const;
    void Terminate();
    // The terminate request as other threads see it: never blocks.
    bool TerminateRequested() const;
    // The kernel's id of the thread, known from creation on.
    long ThreadId() const { return FThreadId; }
    // Names the thread for debuggers (the system keeps the first 15 bytes).
    void SetName(const std::string& name);

protected:
    virtual void Execute() = 0;
    // The worker's own query: blocks while the thread is suspended, then tells whether to end.
    bool CheckTerminated();
    // Requests the end, releases a suspended worker and waits for it; a thread never started ends
    // without running Execute.
    void TerminateAndWait();

private:
    void Run();

    mutable std::mutex FLock;
    std::condition_variable FChanged;
    int FSuspendCount = 0;
    bool FStarted = false;
    bool FTerminated = false;
    bool FEnding = false;
    long FThreadId = 0;
    std::thread FThread;
};

}  // namespace kv::base
