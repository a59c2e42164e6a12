#pragma once

#include "tests/support/wait_limit.h"

#include <sys/types.h>

#include <chrono>
#include <functional>

namespace kv::test {

// What a thread of this process is doing, as the kernel reports it. Lets a test wait until another
// thread has reached the place where it must block (a lock it may not pass, a sleep) instead of
// giving it a fixed time to get there.
enum class TThreadActivity {
    Ended,          // no such thread (any more)
    Running,        // on a core or ready for one
    WaitingOnLock,  // blocked on a mutex or a condition variable (a futex)
    Sleeping,       // in a timed sleep
    InOtherCall,    // blocked in any other system call
};

// The kernel's id of the calling thread, the one ThreadActivity takes.
long CurrentThreadId();
TThreadActivity ThreadActivity(long threadId);
// The same for the main thread of a child process (one the caller started).
TThreadActivity ProcessActivity(pid_t process);

// Polls done until it holds; false when limit passed first. The limit caps a stuck test only.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = WaitLimit);

}  // namespace kv::test
