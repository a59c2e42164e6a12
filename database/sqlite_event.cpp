// The events that hand the shared SQLite connection from one thread to the next, and the waits for
// one or several events.
#include "database/sqlite_event.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <functional>
#include <future>
#include <optional>
#include <random>
#include <thread>

#include "base/event_loop.h"
#include "database/shared_event_object.h"

namespace kv::db {

std::uint64_t CurrentThreadId() {
    return static_cast<std::uint64_t>(std::hash<std::thread::id>{}(std::this_thread::get_id()));
}

namespace {

using TClock = std::chrono::steady_clock;

std::string RandomEventName() {
    thread_local std::mt19937 generator{std::random_device{}()};
    return "SQLiteEvent" + std::to_string(std::uniform_int_distribution<std::int32_t>(0, 2147483646)(generator));
}

// The namespace of the events that Create makes with a name; the machine-wide ones have their own.
constexpr const char kNamedEventPrefix[] = "Local\\";

// Every change of an event within the process, for the waits on several events.
std::mutex gChangeMutex;
std::condition_variable gChange;

void AnnounceChange() {
    { std::lock_guard lock(gChangeMutex); }
    gChange.notify_all();
}

// An event within the process.
class TLocalEventObject final : public TEventObject {
public:
    explicit TLocalEventObject(bool manualReset) : FManualReset(manualReset) {}
    void Set() override {
        {
            std::lock_guard lock(FMutex);
            FSignaled = true;
        }
        FChanged.notify_all();
        AnnounceChange();
    }
    void Reset() override {
        std::lock_guard lock(FMutex);
        FSignaled = false;
    }
    bool Signaled() override {
        std::lock_guard lock(FMutex);
        return FSignaled;
    }
    bool ManualReset() const override { return FManualReset; }
    TWaitResult Wait(std::uint32_t timeoutMs, int&) override {
        std::unique_lock lock(FMutex);
        if (timeoutMs == TSQLiteEvent::INFINITE)
            FChanged.wait(lock, [this] { return FSignaled; });
        else if (!FChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return FSignaled; }))
            return wrTimeout;
        TakeLocked();
        return wrSignaled;
    }
    bool SeenAtOnce() const override { return true; }

    TEventLockRank LockRank() const override { return {0, reinterpret_cast<std::uintptr_t>(this), 0}; }
    bool Lock() override {
        FMutex.lock();
        return true;
    }
    void Unlock() override { FMutex.unlock(); }
    bool SignaledLocked() const override { return FSignaled; }
    void ResetLocked() override { FSignaled = false; }

private:
    std::mutex FMutex;
    std::condition_variable FChanged;
    bool FSignaled = false;
    const bool FManualReset;
};

// The object of an event: one of this process alone without a name, else the user's event of
// that name.
TEventHandle MakeEventObject(bool manualReset, const std::string& name) {
    if (name.empty()) return std::make_shared<TLocalEventObject>(manualReset);
    // Named events are seldom asked for by name again, so those of ended processes go here.
    static std::once_flag abandonedRemoved;
    std::call_once(abandonedRemoved, [] { TSharedEventObject::RemoveAbandoned(kNamedEventPrefix); });
    return TSharedEventObject::Create(std::string(kNamedEventPrefix) + name, manualReset);
}

std::string GlobalEventName(std::string EventName) {
    std::ranges::replace(EventName, ' ', '_');
    return "Global\\yq_evt_" + EventName;
}

// The objects of the events, each once, in the order in which every wait locks them.
std::vector<TEventObject*> InLockOrder(const std::vector<TSQLiteEvent*>& events) {
    std::vector<TEventObject*> objects;
    for (TSQLiteEvent* event : events) objects.push_back(event->Handle().get());
    std::ranges::sort(objects, {}, &TEventObject::LockRank);
    const auto same = std::ranges::unique(objects, {}, &TEventObject::LockRank);
    objects.erase(same.begin(), same.end());
    return objects;
}

// Takes every event when all are signaled, else none: all are locked (in lock order) while they
// are looked at and taken. Nothing when a lock fails.
std::optional<bool> TakeAllOrNone(const std::vector<TEventObject*>& lockOrder) {
    std::size_t locked = 0;
    while (locked < lockOrder.size() && lockOrder[locked]->Lock()) ++locked;
    const bool allLocked = locked == lockOrder.size();
    const bool all = allLocked && std::ranges::all_of(lockOrder, &TEventObject::SignaledLocked);
    if (all) std::ranges::for_each(lockOrder, &TEventObject::TakeLocked);
    while (locked > 0) lockOrder[--locked]->Unlock();
    if (!allLocked) return std::nullopt;
    return all;
}

// Waits on a thread of its own for what Await says, and runs aProc there or on the main thread
// when it says yes. A caller on the main thread keeps the main thread's work going meanwhile, since
// aProc may be waiting for it.
void AwaitAndRun(const std::function<void()>& aProc, bool Synchronize, const std::function<bool()>& Await) {
    std::future<void> task = std::async(std::launch::async, [&] {
        if (!Await()) return;
        if (Synchronize)
            base::EventLoop().RunOnMainThreadAndWait(aProc);
        else
            aProc();
    });
    if (base::EventLoop().IsMainThread()) {
        while (task.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
            base::EventLoop().ProcessMessagesOrWait(std::chrono::milliseconds(10));
    }
    task.get();
}

}  // namespace

// No other process knows the random name, so the event stays within the process: it needs no
// shared memory and opens wherever the process runs.
TSQLiteEvent::TSQLiteEvent()
    : FHandle(MakeEventObject(true, "")), FResetEventThreadID(CurrentThreadId()), FName(RandomEventName()) {
    FHandle->Set();
}

TSQLiteEvent::TSQLiteEvent(bool ManualReset, bool /*InitialState: set in any case*/, const std::string& Name)
    : FHandle(MakeEventObject(ManualReset, Name)), FResetEventThreadID(CurrentThreadId()), FName(Name) {
    FHandle->Set();
}

TSQLiteEvent::TSQLiteEvent(TEventHandle Handle) : FHandle(std::move(Handle)) {
    if (!FHandle) throw base::Exception("Event handle can't be NULL.");
}

std::unique_ptr<TSQLiteEvent> TSQLiteEvent::CreateGlobalEvent(const std::string& EventName) {
    const std::string name = GlobalEventName(EventName);
    auto event = std::make_unique<TSQLiteEvent>(TSharedEventObject::Create(name, true));
    event->FName = name;
    event->FResetEventThreadID = CurrentThreadId();
    event->SetEvent();
    return event;
}

std::unique_ptr<TSQLiteEvent> TSQLiteEvent::OpenGlobalEvent(const std::string& EventName) {
    const std::string name = GlobalEventName(EventName);
    TEventHandle handle = TSharedEventObject::Open(name);
    if (!handle) throw EOSError("Can't open global event, doesn't exists or access denied.");
    auto event = std::make_unique<TSQLiteEvent>(std::move(handle));
    event->FName = name;
    return event;
}

void TSQLiteEvent::SetEvent() {
    if (FHandle) FHandle->Set();
}

void TSQLiteEvent::ResetEvent() {
    if (FHandle) FHandle->Reset();
    FResetEventThreadID = CurrentThreadId();
}

bool TSQLiteEvent::IsSignaled() const {
    return FHandle && FHandle->Signaled();
}

TWaitResult TSQLiteEvent::WaitFor(std::uint32_t Timeout) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!FHandle) {
        FLastError = EBADF;
        return wrError;
    }
    int error = 0;
    const TWaitResult result = FHandle->Wait(Timeout, error);
    if (result == wrError) FLastError = error;
    return result;
}

TWaitResult TSQLiteEvent::WaitForMultiple(const std::vector<TSQLiteEvent*>& HandleObjs, std::uint32_t Timeout,
                                          bool AAll, TSQLiteEvent*& SignaledObj, std::size_t Len) {
    SignaledObj = nullptr;
    const std::size_t count = Len == 0 ? HandleObjs.size() : std::min(Len, HandleObjs.size());
    if (count == 0 || count > MaxWaitObjects) return wrError;
    const std::vector<TSQLiteEvent*> events(HandleObjs.begin(), HandleObjs.begin() + static_cast<std::ptrdiff_t>(count));
    if (std::ranges::any_of(events, [](TSQLiteEvent* e) { return e == nullptr || !e->FHandle; })) return wrError;
    // Events of other processes wake nobody here: they are looked at every few milliseconds.
    const bool allSeenAtOnce = std::ranges::all_of(events, [](TSQLiteEvent* e) { return e->FHandle->SeenAtOnce(); });
    const std::vector<TEventObject*> lockOrder = InLockOrder(events);
    const auto deadline = TClock::now() + std::chrono::milliseconds(Timeout);
    std::unique_lock lock(gChangeMutex);
    while (true) {
        if (AAll) {
            const std::optional<bool> taken = TakeAllOrNone(lockOrder);
            if (!taken) return wrError;
            if (*taken) return wrSignaled;
        } else {
            const auto signaled = std::ranges::find_if(events, [](TSQLiteEvent* e) { return e->FHandle->TryTake(); });
            if (signaled != events.end()) {
                SignaledObj = *signaled;
                return wrSignaled;
            }
        }
        auto until = Timeout == INFINITE ? TClock::time_point::max() : deadline;
        if (TClock::now() >= until) return wrTimeout;
        if (!allSeenAtOnce) until = std::min(until, TClock::now() + std::chrono::milliseconds(5));
        if (until == TClock::time_point::max())
            gChange.wait(lock);
        else
            gChange.wait_until(lock, until);
    }
}

void TSQLiteEvent::_AwaitForProc(const std::function<void()>& aProc, TSQLiteEvent& Event, bool Synchronize,
                                 std::uint32_t SleepBeforeMS) {
    AwaitAndRun(aProc, Synchronize, [&] {
        switch (Event.WaitFor(SleepBeforeMS)) {
            case wrSignaled:
                return true;
            case wrTimeout:
            case wrAbandoned:
                return false;
            case wrError:
                break;
        }
        throw base::Exception(std::string("Error:") + "\r" +
                              "In ancestor-class TSQLiteEvent in procedure _AwaitForProc an Errorcode " +
                              std::to_string(Event.LastError()) + " was " +
                              "returned by call to TSQLiteEvent.WaitFor");
    });
}

void TSQLiteEvent::_AwaitForProcS(const std::function<void()>& aProc, const std::vector<TSQLiteEvent*>& Events,
                                  bool Synchronize, std::uint32_t SleepBeforeMS) {
    std::vector<TSQLiteEvent*> events;
    for (TSQLiteEvent* event : Events) {
        if (events.size() == MaxWaitObjects) break;
        if (event != nullptr) events.push_back(event);
    }
    if (events.empty()) return;
    AwaitAndRun(aProc, Synchronize, [&] {
        TSQLiteEvent* signaled = nullptr;
        return WaitForMultiple(events, SleepBeforeMS, true, signaled) == wrSignaled;
    });
}

}  // namespace kv::db
