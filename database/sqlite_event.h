#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

namespace kv::db {

enum TWaitResult { wrSignaled, wrTimeout, wrAbandoned, wrError };

// A manual-reset event within the process: signaled until reset, and every waiter wakes while it
// is signaled. Used to hand the shared connection from one thread to the next.
class TSQLiteEvent {
public:
    static constexpr std::uint32_t INFINITE = 0xFFFFFFFF;

    // A new event named "SQLiteEvent" and a random number; it starts signaled.
    TSQLiteEvent();
    explicit TSQLiteEvent(std::string Name);
    TSQLiteEvent(const TSQLiteEvent&) = delete;
    TSQLiteEvent& operator=(const TSQLiteEvent&) = delete;

    void SetEvent();
    // Resets and records the calling thread.
    void ResetEvent();
    // Waits at most Timeout ms (INFINITE: without limit) for the event to be signaled.
    TWaitResult WaitFor(std::uint32_t Timeout);
    bool IsSignaled() const;

    const std::string& Name() const { return FName; }
    std::uint64_t ResetEventThreadID() const { return FResetEventThreadID; }
    int LastError() const { return FLastError; }
    void* Tag = nullptr;

private:
    mutable std::mutex FMutex;
    std::condition_variable FChanged;
    bool FSignaled = true;
    int FLastError = 0;
    std::uint64_t FResetEventThreadID = 0;
    std::string FName;
};

// The calling thread's id as a number (the value of the ...ThreadId fields).
std::uint64_t CurrentThreadId();

}  // namespace kv::db
