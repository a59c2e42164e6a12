// The event loop the lower layers post their work to, whichever loop the program installs.
#include "base/event_loop.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include "base/manual_event_loop.h"

namespace kv::base {
namespace {

// Keeps one process-wide pointer to the loop in use and falls back to a manual loop, built on
// first need, while none is installed. PostAndWait turns a loop's posting into a blocking call:
// the end of the work and its exception come back through shared state.
TManualEventLoop& BuiltInLoop() {
    static TManualEventLoop loop;
    return loop;
}

// The release store and the acquire load belong together: a thread that sees the pointer also sees
// the loop as it was set up before the store.
std::atomic<IEventLoop*> installedLoop{nullptr};

}  // namespace

IEventLoop& EventLoop() {
    IEventLoop* loop = installedLoop.load(std::memory_order_acquire);
    return loop ? *loop : BuiltInLoop();
}

void IEventLoop::ProcessMessagesOrWait(std::chrono::milliseconds maxWait) {
    ProcessMessages();
    // Sleeps 2 ms at most even for a longer maxWait, so a caller that waits for something has to
    // call again.
    std::this_thread::sleep_for(std::min(maxWait, std::chrono::milliseconds(2)));
    ProcessMessages();
}

void SetEventLoop(IEventLoop* loop) { installedLoop.store(loop, std::memory_order_release); }

// Must not be called on the thread that is to run posted work later, as that thread would wait for
// itself.
void PostAndWait(const std::function<void(std::function<void()>)>& post, std::function<void()> work) {
    struct TDone {
        std::mutex Lock;
        std::condition_variable Signal;
        bool Finished = false;
        std::exception_ptr Error;
    };
    // Shared ownership keeps the mutex and the condition variable alive for the wrapper, which may
    // still be using them when the waiting thread returns.
    auto done = std::make_shared<TDone>();
    post([done, work = std::move(work)] {
        std::exception_ptr error;
        try {
            work();
        } catch (...) {
            error = std::current_exception();
        }
        std::lock_guard lock(done->Lock);
        done->Error = error;
        done->Finished = true;
        done->Signal.notify_all();
    });
    std::unique_lock lock(done->Lock);
    done->Signal.wait(lock, [&] { return done->Finished; });
    if (done->Error) std::rethrow_exception(done->Error);
}

}  // namespace kv::base
