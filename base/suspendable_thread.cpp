// A worker thread with counted, cooperative suspension.
#include "base/suspendable_thread.h"

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace kv::base {

TSuspendableThread::TSuspendableThread() {
    FThread = std::thread([this] { Run(); });
    std::unique_lock lock(FLock);
    // Waits until Run has published the kernel id, so ThreadId can read it later without the lock.
    FChanged.wait(lock, [&] { return FThreadId != 0; });
}

TSuspendableThread::~TSuspendableThread() { TerminateAndWait(); }

void TSuspendableThread::Run() {
    {
        std::unique_lock lock(FLock);
        FThreadId = static_cast<long>(::syscall(SYS_gettid));
        FChanged.notify_all();
        FChanged.wait(lock, [&] { return FStarted || FEnding; });
        // Ended before the first Resume: Execute is never entered.
        if (!FStarted) return;
    }
    Execute();
}

void TSuspendableThread::Suspend() {
    std::lock_guard lock(FLock);
    ++FSuspendCount;
}

void TSuspendableThread::Resume() {
    {
        std::lock_guard lock(FLock);
        // Surplus calls do not take the count below zero. After two calls of Suspend, the second
        // Resume releases the worker.
        if (FSuspendCount > 0) --FSuspendCount;
        if (FSuspendCount == 0) FStarted = true;
    }
    FChanged.notify_all();
}

bool TSuspendableThread::Suspended() const {
    std::lock_guard lock(FLock);
    return FSuspendCount > 0 || !FStarted;
}

void TSuspendableThread::Terminate() {
    {
        std::lock_guard lock(FLock);
        // FEnding stays unset, so a suspended worker remains blocked in CheckTerminated until it
        // is resumed or TerminateAndWait runs.
        FTerminated = true;
    }
    FChanged.notify_all();
}

bool TSuspendableThread::TerminateRequested() const {
    std::lock_guard lock(FLock);
    return FTerminated;
}

bool TSuspendableThread::CheckTerminated() {
    std::unique_lock lock(FLock);
    FChanged.wait(lock, [&] { return FSuspendCount == 0 || FEnding; });
    return FTerminated;
}

void TSuspendableThread::TerminateAndWait() {
    {
        std::lock_guard lock(FLock);
        FTerminated = true;
        // Opens both waits, the one for the start in Run and the one in CheckTerminated.
        FEnding = true;
    }
    FChanged.notify_all();
    // A repeated call, as from a derived destructor and then the base one, ends here.
    if (!FThread.joinable()) return;
    if (FThread.get_id() == std::this_thread::get_id())
        FThread.detach();  // ended from its own Execute: it is on its way out already
    else
        FThread.join();
}

// The system call rejects longer names instead of shortening them, hence the cut.
void TSuspendableThread::SetName(const std::string& name) {
    ::pthread_setname_np(FThread.native_handle(), name.substr(0, 15).c_str());
}

}  // namespace kv::base
