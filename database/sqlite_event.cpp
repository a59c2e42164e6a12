// A manual-reset event that hands the shared SQLite connection from one thread to the next, and
// the waits for one or several events.
#include "database/sqlite_event.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <functional>
#include <future>
#include <random>
#include <thread>

#include "base/event_loop.h"
#include "database/global_event_object.h"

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
    TWaitResult Wait(std::uint32_t timeoutMs, int&) override {
        std::unique_lock lock(FMutex);
        if (timeoutMs == TSQLiteEvent::INFINITE) {
            FChanged.wait(lock, [this] { return FSignaled; });
            return wrSignaled;
        }
        return FChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return FSignaled; }) ? wrSignaled
                                                                                                           : wrTimeout;
    }
    bool SeenAtOnce() const override { return true; }

private:
    std::mutex FMutex;
    std::condition_variable FChanged;
    bool FSignaled = false;
};

std::string GlobalEventName(std::string EventName) {
    std::ranges::replace(EventName, ' ', '_');
    return "Global\\yq_evt_" + EventName;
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

TSQLiteEvent::TSQLiteEvent() : TSQLiteEvent(RandomEventName()) {}

TSQLiteEvent::TSQLiteEvent(std::string Name)
    : FHandle(std::make_shared<TLocalEventObject>()), FResetEventThreadID(CurrentThreadId()), FName(std::move(Name)) {
    FHandle->Set();
}

TSQLiteEvent::TSQLiteEvent(TEventHandle Handle) : FHandle(std::move(Handle)) {
    if (!FHandle) throw base::Exception("Event handle can't be NULL.");
}

std::unique_ptr<TSQLiteEvent> TSQLiteEvent::CreateGlobalEvent(const std::string& EventName) {
    const std::string name = GlobalEventName(EventName);
    auto event = std::make_unique<TSQLiteEvent>(TGlobalEventObject::Create(name));
    event->FName = name;
    event->FResetEventThreadID = CurrentThreadId();
    event->SetEvent();
    return event;
}

std::unique_ptr<TSQLiteEvent> TSQLiteEvent::OpenGlobalEvent(const std::string& EventName) {
    const std::string name = GlobalEventName(EventName);
    TEventHandle handle = TGlobalEventObject::Open(name);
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
    const auto deadline = TClock::now() + std::chrono::milliseconds(Timeout);
    std::unique_lock lock(gChangeMutex);
    while (true) {
        if (AAll) {
            if (std::ranges::all_of(events, [](TSQLiteEvent* e) { return e->FHandle->Signaled(); })) return wrSignaled;
        } else {
            const auto signaled = std::ranges::find_if(events, [](TSQLiteEvent* e) { return e->FHandle->Signaled(); });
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
