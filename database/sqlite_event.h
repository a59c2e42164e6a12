#pragma once

#include <compare>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/exceptions.h"

namespace kv::db {

enum TWaitResult { wrSignaled, wrTimeout, wrAbandoned, wrError };

// A call of the system failed; the message is the system's.
class EOSError : public base::Exception {
public:
    using base::Exception::Exception;
    const char* ClassName() const override { return "EOSError"; }
};

// Where an event's state stands in the one order in which a wait for several events locks them:
// every process locks the shared objects in the same order, so no two waits wait for each other.
struct TEventLockRank {
    int Kind;  // 0: within the process, 1: shared between processes
    std::uint64_t First, Second;  // its address, or the device and inode of its file
    auto operator<=>(const TEventLockRank&) const = default;
};

// The object behind an event: signaled or not, and waited for. Every TSQLiteEvent that holds it
// sees the same state, and it lives while one holds it (as a kernel object lives while a handle to
// it is open). Two kinds: one within the process, and a named one shared between the processes of
// the user (shared_event_object.h). An event that is not reset by hand resets itself when a wait
// for it succeeds: one signal lets one waiter through.
class TEventObject {
public:
    virtual ~TEventObject() = default;
    virtual void Set() = 0;
    virtual void Reset() = 0;
    virtual bool Signaled() = 0;
    virtual bool ManualReset() const = 0;
    // Waits at most timeoutMs (INFINITE: without limit); on wrError, error holds the system's code.
    virtual TWaitResult Wait(std::uint32_t timeoutMs, int& error) = 0;
    // Changes of this object wake waiters of the process at once; others are looked at in turns.
    virtual bool SeenAtOnce() const = 0;

    // The state under its lock, for taking one or several events in one step. Lock is false when
    // the state cannot be locked.
    virtual TEventLockRank LockRank() const = 0;
    virtual bool Lock() = 0;
    virtual void Unlock() = 0;
    virtual bool SignaledLocked() const = 0;
    virtual void ResetLocked() = 0;
    // Under the lock: a successful wait's end, which resets an event that resets itself.
    void TakeLocked() {
        if (!ManualReset()) ResetLocked();
    }
    // Takes the event when it is signaled.
    bool TryTake() {
        if (!Lock()) return false;
        const bool signaled = SignaledLocked();
        if (signaled) TakeLocked();
        Unlock();
        return signaled;
    }
};

// The handle of an event: a shared reference to its object; null is no event.
using TEventHandle = std::shared_ptr<TEventObject>;

// An event that hands the shared connection from one thread to the next.
class TSQLiteEvent {
public:
    static constexpr std::uint32_t INFINITE = 0xFFFFFFFF;
    // The most events one wait takes.
    static constexpr std::size_t MaxWaitObjects = 64;

    // A new manual-reset event named "SQLiteEvent" and a random number; it starts signaled. The
    // name is only its label: the event is this process's alone, as no other process knows it.
    TSQLiteEvent();
    // A new event that stays signaled until reset when ManualReset, else resets itself when a wait
    // for it succeeds. With a Name it is the event of that name that the user's processes share
    // (not the machine-wide one of CreateGlobalEvent): made unless it is there, and then opened
    // with the kind it was made with. It ends signaled whatever InitialState says. Raises EOSError
    // with a German text that names the event and the cause when the system refuses.
    TSQLiteEvent(bool ManualReset, bool InitialState, const std::string& Name);
    // Another holder of the event behind Handle (of another TSQLiteEvent); no name. Raises
    // "Event handle can't be NULL." for a null handle.
    explicit TSQLiteEvent(TEventHandle Handle);
    TSQLiteEvent(const TSQLiteEvent&) = delete;
    TSQLiteEvent& operator=(const TSQLiteEvent&) = delete;

    // The named event that the user's processes share, "Global\yq_evt_" with EventName (blanks
    // made "_"), created unless it is there and then opened; it ends signaled, as every new event
    // of this class does. Raises EOSError in German when the system refuses.
    static std::unique_ptr<TSQLiteEvent> CreateGlobalEvent(const std::string& EventName);
    // The same event, only when it is there; else raises "Can't open global event, doesn't exists
    // or access denied.".
    static std::unique_ptr<TSQLiteEvent> OpenGlobalEvent(const std::string& EventName);

    void SetEvent();
    // Resets and records the calling thread.
    void ResetEvent();
    // Waits at most Timeout ms (INFINITE: without limit) for the event to be signaled.
    // Succeeding takes the signal of an event that resets itself.
    TWaitResult WaitFor(std::uint32_t Timeout);
    bool IsSignaled() const;

    // Waits at most Timeout ms for the first Len events (0: all; at most MaxWaitObjects): for all
    // of them to be signaled at once when AAll, else for one, which SignaledObj then names
    // (nullptr otherwise). Events that reset themselves are taken all in one step, or none is.
    static TWaitResult WaitForMultiple(const std::vector<TSQLiteEvent*>& HandleObjs, std::uint32_t Timeout, bool AAll,
                                       TSQLiteEvent*& SignaledObj, std::size_t Len = 0);
    // Runs aProc once Event is signaled, waiting at most SleepBeforeMS ms for it on a thread of its
    // own (aProc runs there, or on the main thread when Synchronize); returns when that is done.
    // Returns without running aProc when the wait ran out; raises when the wait failed.
    static void _AwaitForProc(const std::function<void()>& aProc, TSQLiteEvent& Event, bool Synchronize,
                              std::uint32_t SleepBeforeMS);
    // The same for the first MaxWaitObjects events (null entries skipped), all of which must be
    // signaled; a failed wait runs nothing and raises nothing.
    static void _AwaitForProcS(const std::function<void()>& aProc, const std::vector<TSQLiteEvent*>& Events,
                               bool Synchronize, std::uint32_t SleepBeforeMS);

    const TEventHandle& Handle() const { return FHandle; }
    const std::string& Name() const { return FName; }
    std::uint64_t ResetEventThreadID() const { return FResetEventThreadID; }
    int LastError() const { return FLastError; }
    void* Tag = nullptr;

private:
    TEventHandle FHandle;
    int FLastError = 0;
    std::uint64_t FResetEventThreadID = 0;
    std::string FName;
};

// The calling thread's id as a number (the value of the ...ThreadId fields).
std::uint64_t CurrentThreadId();

}  // namespace kv::db
