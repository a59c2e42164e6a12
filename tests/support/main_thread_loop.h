#pragma once

#include "base/manual_event_loop.h"

#include <thread>

namespace kv::test {

// The program's event loop for a test: a manual loop whose main thread is the one that makes it,
// installed for the life of the object.
class TMainThreadLoop : public base::TManualEventLoop {
public:
    TMainThreadLoop() {
        base::SetEventLoop(this);
        SetMainThread(std::this_thread::get_id());
    }
    ~TMainThreadLoop() override { base::SetEventLoop(nullptr); }
    TMainThreadLoop(const TMainThreadLoop&) = delete;
    TMainThreadLoop& operator=(const TMainThreadLoop&) = delete;
};

}  // namespace kv::test
