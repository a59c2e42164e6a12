#include "base/event_loop.h"

#include <atomic>

#include "base/manual_event_loop.h"

namespace kv::base {
namespace {

TManualEventLoop& BuiltInLoop() {
    static TManualEventLoop loop;
    return loop;
}

std::atomic<IEventLoop*> installedLoop{nullptr};

}  // namespace

IEventLoop& EventLoop() {
    IEventLoop* loop = installedLoop.load(std::memory_order_acquire);
    return loop ? *loop : BuiltInLoop();
}

void SetEventLoop(IEventLoop* loop) { installedLoop.store(loop, std::memory_order_release); }

}  // namespace kv::base
