// What a thread of this process is doing, read from the kernel, for tests that wait until it blocks.
#include "tests/support/thread_activity.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <thread>

namespace kv::test {

long CurrentThreadId() {
    return static_cast<long>(::syscall(SYS_gettid));
}

namespace {

// What the kernel's syscall file of a thread says.
TThreadActivity ActivityIn(const std::string& syscallFile) {
    // "running", or the number of the system call the thread is blocked in (-1 when it is blocked
    // outside of one) followed by its arguments.
    std::ifstream file(syscallFile);
    std::string call;
    if (!(file >> call)) return TThreadActivity::Ended;
    if (call == "running" || call == "-1") return TThreadActivity::Running;
    const long number = std::stol(call);
    if (number == SYS_futex) return TThreadActivity::WaitingOnLock;
    if (number == SYS_nanosleep || number == SYS_clock_nanosleep) return TThreadActivity::Sleeping;
    return TThreadActivity::InOtherCall;
}

}  // namespace

TThreadActivity ThreadActivity(long threadId) {
    return ActivityIn("/proc/self/task/" + std::to_string(threadId) + "/syscall");
}

TThreadActivity ProcessActivity(pid_t process) {
    return ActivityIn("/proc/" + std::to_string(process) + "/syscall");
}

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace kv::test
