// A timer without a window, run by a worker thread.
#include "base/thread_timer.h"

#include <chrono>
#include <condition_variable>
#include <string>
#include <thread>

#include "base/event_loop.h"
#include "base/suspendable_thread.h"

namespace kv::base {

// The worker of TMyTimer32. Its copies of the timer's settings are written by ApplyTimerState while
// the worker is suspended and read by the worker, hence atomic.
class TTimerThread : public TSuspendableThread {
public:
    TTimerThread(TMyTimer32& owner, TMyTimer32::TSleepFunction sleep) : OwnerTimer(owner), FSleep(std::move(sleep)) {
        SetName("TimerThread  #" + std::to_string(ThreadId()));
    }
    // The worker is ended here because Execute uses fields of this class, which are destroyed as
    // soon as this destructor body returns.
    ~TTimerThread() override { TerminateAndWait(); }

    TMyTimer32& OwnerTimer;
    std::atomic<std::uint32_t> Interval{0};
    std::atomic<std::uint32_t> MinSleepInterval{500};
    std::atomic<bool> SynchronizeWithMainThread{true};

    bool ImInExecute() {
        std::lock_guard lock(FImInExecuteLock);
        return FImInExecute;
    }

    // Stops waiting for a tick queued for the main thread, and keeps it from running later. Called by
    // the timer's destructor, which may itself run on the main thread that the worker is waiting for.
    void CancelPendingTick() {
        std::shared_ptr<TPendingTick> pending;
        {
            // FTickLock is released before the tick's own lock is taken. The copied pointer keeps
            // the tick's state alive from then on.
            std::lock_guard lock(FTickLock);
            FTicksCancelled = true;
            pending = FPendingTick;
        }
        if (!pending) return;
        std::unique_lock lock(pending->Lock);
        pending->Cancelled = true;
        // Wakes the worker in RunTickOnMainThread, whose wait accepts Cancelled as well as Done.
        pending->Changed.notify_all();
        // A tick already running on the main thread uses the timer: let it finish first.
        if (!EventLoop().IsMainThread()) pending->Changed.wait(lock, [&] { return !pending->Running; });
    }

protected:
    void Execute() override {
        SetImInExecute(true);
        // Counts the requested step lengths, not measured time. As a local of Execute it survives
        // a suspension.
        std::uint64_t elapsed = 0;
        while (!CheckTerminated()) {
            // Read once, so the length slept and the length counted agree even if the setting
            // changes during the sleep.
            const std::uint32_t step = MinSleepInterval;
            FSleep(step);
            elapsed += step;
            // With interval 1499 and step 749 the count goes 749, 1498, 2247, so the tick comes
            // after the third step.
            if (!CheckTerminated() && elapsed >= Interval) {
                try {
                    if (SynchronizeWithMainThread)
                        RunTickOnMainThread();
                    else
                        TimerTick();
                    // A handler that disables the timer cannot have the worker suspended by
                    // ApplyTimerState, which leaves it alone during the event, so the worker
                    // suspends itself here.
                    if (!OwnerTimer.Enabled() && !Suspended() && !TerminateRequested()) Suspend();
                } catch (...) {
                }
                // Starts from zero instead of subtracting the interval, so an overshoot (2247
                // against 1499) is not carried into the next period.
                elapsed = 0;
            }
        }
        SetImInExecute(false);
    }

    virtual void TimerTick() {
        if (TerminateRequested()) return;
        try {
            OwnerTimer.FireOnTimer();
        } catch (...) {
        }
    }

private:
    // Shared by the worker, the queued call and CancelPendingTick. Shared ownership lets a call
    // still in the queue read Cancelled after the worker object is gone.
    struct TPendingTick {
        std::mutex Lock;
        std::condition_variable Changed;
        bool Running = false;
        bool Done = false;
        bool Cancelled = false;
    };

    void SetImInExecute(bool value) {
        std::lock_guard lock(FImInExecuteLock);
        FImInExecute = value;
    }

    void RunTickOnMainThread() {
        auto pending = std::make_shared<TPendingTick>();
        {
            std::lock_guard lock(FTickLock);
            // Checked under the same lock that publishes the tick: either CancelPendingTick finds
            // the tick, or this sees the flag and queues nothing.
            if (FTicksCancelled) return;
            FPendingTick = pending;
        }
        EventLoop().RunOnMainThread([this, pending] {
            {
                std::lock_guard lock(pending->Lock);
                if (pending->Cancelled) return;  // the timer is going; this must not touch it
                pending->Running = true;
            }
            TimerTick();
            std::lock_guard lock(pending->Lock);
            pending->Running = false;
            pending->Done = true;
            pending->Changed.notify_all();
        });
        std::unique_lock lock(pending->Lock);
        // Testing the flags under the lock means a tick that finished before this wait began is
        // not missed.
        pending->Changed.wait(lock, [&] { return pending->Done || pending->Cancelled; });
    }

    TMyTimer32::TSleepFunction FSleep;
    std::mutex FImInExecuteLock;
    bool FImInExecute = false;
    std::mutex FTickLock;
    bool FTicksCancelled = false;
    std::shared_ptr<TPendingTick> FPendingTick;
};

TMyTimer32::TMyTimer32(TSleepFunction sleep) : FSleep(std::move(sleep)) {
    if (!FSleep) FSleep = [](std::uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
}

TMyTimer32::~TMyTimer32() {
    // Cleared first, so that ApplyTimerState suspends the worker and returns without creating or
    // resuming one.
    FEnabled = false;
    try {
        ApplyTimerState();
    } catch (...) {
    }
    std::unique_ptr<TTimerThread> thread;
    {
        // The worker is moved out under the lock but ended outside it, since a handler still
        // running may call a setter that needs FThreadLock.
        std::lock_guard lock(FThreadLock);
        thread = std::move(FTimerThread);
    }
    if (!thread) return;
    // Termination is requested before the pending tick is cancelled, so the worker finds the
    // request once it wakes. A suspended worker must then be resumed to leave its loop.
    thread->Terminate();
    thread->CancelPendingTick();
    for (int i = 0; i < 32767 && thread->Suspended() && thread->ImInExecute() && !FIsInOnTimerEvent; ++i) {
        thread->Resume();
        std::this_thread::yield();
    }
    thread.reset();  // waits for the worker's end
}

// Below 500 the early return also avoids a division by zero. For 1499, 1499 / 500 gives 2 steps
// and 1499 / 2 gives 749, rounded down.
std::uint32_t TMyTimer32::SleepStepFor(std::uint32_t interval) {
    if (interval < 500) return interval;
    if (interval % 500 == 0) return 500;
    return interval / (interval / 500);
}

void TMyTimer32::SetEnabled(bool enabled) {
    if (FEnabled == enabled) return;
    FEnabled = enabled;
    ApplyTimerState();
}

void TMyTimer32::SetInterval(std::uint32_t interval) {
    if (FInterval == interval) return;
    FInterval = interval;
    // Must be set before ApplyTimerState, which copies both values to the worker.
    FMinSleepInterval = SleepStepFor(interval);
    ApplyTimerState();
}

void TMyTimer32::SetPriority(TThreadPriority priority) {
    if (FThreadPriority == priority) return;
    FThreadPriority = priority;
    ApplyTimerState();
}

void TMyTimer32::SetOnTimer(TNotifyEvent handler) {
    {
        // Released before ApplyTimerState, because HasHandler takes this non-recursive lock again.
        std::lock_guard lock(FHandlerLock);
        FOnTimer = std::move(handler);
    }
    ApplyTimerState();
}

void TMyTimer32::SetSynchronizeWithMainThread(bool synchronize) {
    if (FSynchronizeWithMainThread == synchronize) return;
    FSynchronizeWithMainThread = synchronize;
    std::lock_guard lock(FThreadLock);
    // Passed on directly, without suspending the worker; it counts from the next tick on.
    if (FTimerThread) FTimerThread->SynchronizeWithMainThread = synchronize;
}

long TMyTimer32::GetTimerThreadID() {
    std::lock_guard lock(FThreadLock);
    return FTimerThread ? FTimerThread->ThreadId() : 0;
}

bool TMyTimer32::HasHandler() {
    std::lock_guard lock(FHandlerLock);
    return static_cast<bool>(FOnTimer);
}

// Suspends the worker, creates it if needed, copies the settings and resumes it. Inside OnTimer it
// neither suspends nor resumes, and only the settings are copied.
void TMyTimer32::ApplyTimerState() {
    std::lock_guard lock(FThreadLock);
    if (FTimerThread && !FTimerThread->Suspended() && !FIsInOnTimerEvent) FTimerThread->Suspend();
    if (!FTimerThread && FEnabled) FTimerThread = std::make_unique<TTimerThread>(*this, FSleep);
    // An enabled timer without interval or handler keeps its worker suspended and still reports
    // Enabled. An interval of 0 would otherwise tick after every zero-length step.
    if (!FEnabled || FInterval == 0 || !HasHandler()) return;

    FTimerThread->Interval = FInterval.load();
    FTimerThread->MinSleepInterval = FMinSleepInterval.load();
    FTimerThread->SynchronizeWithMainThread = FSynchronizeWithMainThread.load();
    for (int i = 0; i < 100 && !FIsInOnTimerEvent && FTimerThread->Suspended() && !EventLoop().Terminated(); ++i)
        FTimerThread->Resume();
    // If the worker could not be resumed, for instance because the application is ending, the
    // timer reports itself disabled.
    if (!FIsInOnTimerEvent) FEnabled = !FTimerThread->Suspended();
}

void TMyTimer32::FireOnTimer() {
    FIsInOnTimerEvent = true;
    try {
        TNotifyEvent handler;
        {
            std::lock_guard lock(FHandlerLock);
            // Called from a copy outside the lock, so the handler may itself call SetOnTimer.
            handler = FOnTimer;
        }
        // Enabled is tested again because the timer may have been disabled while the tick waited
        // in the main thread's queue.
        if (!EventLoop().Terminated() && FEnabled && handler) handler(*this);
    } catch (...) {
    }
    // Reached even when the handler throws; a flag left set would stop ApplyTimerState from
    // suspending or resuming the worker.
    FIsInOnTimerEvent = false;
}

}  // namespace kv::base
