// The event loop without a GUI, for tests and for the time before the program's loop runs.
#include "base/manual_event_loop.h"


namespace kv::base {

// Hands work from other threads to the main thread through a queue guarded by FLock.
// RunOnMainThread appends and wakes waiters; ProcessMessages, called on the main thread, takes the
// queue and runs it. If SetMainThread was not called first, the first thread to ask through
// IsMainThread becomes the main thread for good, unless it is set later.
std::thread::id TManualEventLoop::MainThreadId() const {
    // Caller holds FLock.
    if (!FMainThread) FMainThread = std::this_thread::get_id();
    return *FMainThread;
}

void TManualEventLoop::SetMainThread(std::thread::id id) {
    std::lock_guard lock(FLock);
    FMainThread = id;
}

bool TManualEventLoop::IsMainThread() const {
    std::lock_guard lock(FLock);
    return MainThreadId() == std::this_thread::get_id();
}

bool TManualEventLoop::Terminated() const {
    std::lock_guard lock(FLock);
    return FTerminated;
}

void TManualEventLoop::Terminate() {
    {
        std::lock_guard lock(FLock);
        FTerminated = true;
    }
    FWorkArrived.notify_all();
}

void TManualEventLoop::RunOnMainThread(std::function<void()> work) {
    {
        std::lock_guard lock(FLock);
        FQueue.push_back(std::move(work));
    }
    FWorkArrived.notify_all();
}

void TManualEventLoop::RunOnMainThreadAndWait(std::function<void()> work) {
    // On the main thread, waiting would block the very thread that has to drain the queue. The
    // work runs at once instead, ahead of anything already queued.
    if (IsMainThread()) {
        work();
        return;
    }
    PostAndWait([this](std::function<void()> wrapped) { RunOnMainThread(std::move(wrapped)); }, std::move(work));
}

void TManualEventLoop::ProcessMessages() {
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard lock(FLock);
        // Swapping lets the work run without FLock, so it can queue more work itself; the mutex is
        // not recursive.
        batch.swap(FQueue);
    }
    while (!batch.empty()) {
        auto work = std::move(batch.front());
        // Removed before it runs, so work that throws is not repeated.
        batch.pop_front();
        try {
            work();
        } catch (...) {
            std::lock_guard lock(FLock);
            // The rest goes in front of newer work: if A of A, B, C queues D and then throws, the
            // queue becomes B, C, D.
            FQueue.insert(FQueue.begin(), std::make_move_iterator(batch.begin()),
                          std::make_move_iterator(batch.end()));
            throw;
        }
    }
}

void TManualEventLoop::ProcessMessagesOrWait(std::chrono::milliseconds maxWait) {
    WaitForWork(maxWait);
    ProcessMessages();
}

bool TManualEventLoop::WaitForWork(std::chrono::milliseconds timeout) {
    std::unique_lock lock(FLock);
    // The condition is also tested before waiting, so work queued earlier returns at once.
    return FWorkArrived.wait_for(lock, timeout, [&] { return !FQueue.empty(); });
}

bool TManualEventLoop::ProcessUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        ProcessMessages();
        // Tested after processing and before the deadline, so even a zero timeout gets one full
        // round.
        if (done()) return true;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return false;
        // Waits at most 20 ms at a time, so that a done() that turns true without any work being
        // queued is still noticed.
        WaitForWork(std::min(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now),
                             std::chrono::milliseconds(20)));
    }
}

std::size_t TManualEventLoop::PendingCount() const {
    std::lock_guard lock(FLock);
    return FQueue.size();
}

}  // namespace kv::base
