#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace kv::base {

class TTimerThread;

enum class TThreadPriority { tpIdle, tpLowest, tpLower, tpNormal, tpHigher, tpHighest, tpTimeCritical };

// A timer without a window: a worker thread sleeps in steps and, once the interval has passed, fires
// OnTimer, by default on the main thread through the event loop (the worker waits until it ran there),
// otherwise on the worker itself. While disabled the worker is suspended, not ended, and the time it
// counted so far is kept: a timer disabled and enabled again fires when the rest of the interval
// has passed. Properties may be set from any thread, also from inside OnTimer.
class TMyTimer32 {
public:
    using TNotifyEvent = std::function<void(TMyTimer32& sender)>;
    // How the worker sleeps one step; tests pass their own to run the steps without waiting.
    using TSleepFunction = std::function<void(std::uint32_t milliseconds)>;

    explicit TMyTimer32(TSleepFunction sleep = {});
    ~TMyTimer32();
    TMyTimer32(const TMyTimer32&) = delete;
    TMyTimer32& operator=(const TMyTimer32&) = delete;

    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool enabled);
    std::uint32_t Interval() const { return FInterval; }
    void SetInterval(std::uint32_t interval);
    // The sleep step that follows from the interval.
    std::uint32_t MinSleepInterval() const { return FMinSleepInterval; }
    // Kept for the worker; Linux gives no raised priority to a normal user, so the worker runs at the
    // default priority.
    TThreadPriority Priority() const { return FThreadPriority; }
    void SetPriority(TThreadPriority priority);
    void SetOnTimer(TNotifyEvent handler);
    bool SynchronizeWithMainThread() const { return FSynchronizeWithMainThread; }
    void SetSynchronizeWithMainThread(bool synchronize);
    // The kernel's id of the worker thread, 0 while there is none.
    long GetTimerThreadID();

    // The sleep step for an interval: the interval itself below 500 ms, else the interval cut into
    // equal steps of 500 to 999 ms.
    static std::uint32_t SleepStepFor(std::uint32_t interval);

private:
    friend class TTimerThread;

    void ApplyTimerState();
    void FireOnTimer();
    bool HasHandler();

    std::atomic<bool> FEnabled{false};
    std::atomic<std::uint32_t> FInterval{1000};
    std::atomic<std::uint32_t> FMinSleepInterval{500};
    std::atomic<TThreadPriority> FThreadPriority{TThreadPriority::tpTimeCritical};
    std::atomic<bool> FIsInOnTimerEvent{false};
    std::atomic<bool> FSynchronizeWithMainThread{true};

    std::mutex FHandlerLock;
    TNotifyEvent FOnTimer;
    // Guards the worker's creation and state changes made by ApplyTimerState from several threads.
    std::mutex FThreadLock;
    std::unique_ptr<TTimerThread> FTimerThread;
    TSleepFunction FSleep;
};

}  // namespace kv::base
