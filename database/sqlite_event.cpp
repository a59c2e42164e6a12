// A manual-reset event that hands the shared SQLite connection from one thread to the next.
#include "database/sqlite_event.h"

#include <chrono>
#include <functional>
#include <random>
#include <thread>

namespace kv::db {

std::uint64_t CurrentThreadId() {
    return static_cast<std::uint64_t>(std::hash<std::thread::id>{}(std::this_thread::get_id()));
}

namespace {

std::string RandomEventName() {
    thread_local std::mt19937 generator{std::random_device{}()};
    return "SQLiteEvent" + std::to_string(std::uniform_int_distribution<std::int32_t>(0, 2147483646)(generator));
}

}  // namespace

TSQLiteEvent::TSQLiteEvent() : TSQLiteEvent(RandomEventName()) {}

TSQLiteEvent::TSQLiteEvent(std::string Name) : FResetEventThreadID(CurrentThreadId()), FName(std::move(Name)) {}

void TSQLiteEvent::SetEvent() {
    {
        std::lock_guard lock(FMutex);
        FSignaled = true;
    }
    FChanged.notify_all();
}

void TSQLiteEvent::ResetEvent() {
    std::lock_guard lock(FMutex);
    FSignaled = false;
    FResetEventThreadID = CurrentThreadId();
}

bool TSQLiteEvent::IsSignaled() const {
    std::lock_guard lock(FMutex);
    return FSignaled;
}

TWaitResult TSQLiteEvent::WaitFor(std::uint32_t Timeout) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::unique_lock lock(FMutex);
    if (Timeout == INFINITE) {
        FChanged.wait(lock, [this] { return FSignaled; });
        return wrSignaled;
    }
    bool signaled = FChanged.wait_for(lock, std::chrono::milliseconds(Timeout), [this] { return FSignaled; });
    return signaled ? wrSignaled : wrTimeout;
}

}  // namespace kv::db
