// Tests of a timer without a window, run by a worker thread.
#include "base/thread_timer.h"

#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "base/manual_event_loop.h"
#include "tests/support/thread_activity.h"

namespace kv::base {
namespace {

using namespace std::chrono_literals;

// Stands in for the worker's sleep: each step waits until the test grants it, and a virtual clock
// moves by the step's length. The test thread is the main thread and drains the event loop while it
// waits for the worker.
class TStepClock {
public:
    explicit TStepClock(TManualEventLoop& loop) : FLoop(loop) {}

    TMyTimer32::TSleepFunction Sleeper() {
        return [this](std::uint32_t ms) { Sleep(ms); };
    }

    // Grants count steps and waits until the worker took them and waits at its next step.
    bool Advance(int count) {
        int target = Grant(count);
        return Await([&] { return FTaken == target && FWaiting; });
    }
    // Grants count steps and waits until the worker took them (it may stop after them).
    bool AdvanceTaken(int count) {
        int target = Grant(count);
        return Await([&] { return FTaken >= target; });
    }
    // Waits until the worker waits at a step.
    bool AwaitWaiting() {
        return Await([&] { return FWaiting; });
    }
    // Lets every further step pass at once, so the worker can end.
    void ReleaseAll() {
        std::lock_guard lock(FLock);
        FReleased = true;
        FChanged.notify_all();
    }
    std::uint64_t Now() {
        std::lock_guard lock(FLock);
        return FNow;
    }
    int Taken() {
        std::lock_guard lock(FLock);
        return FTaken;
    }
    bool Waiting() {
        std::lock_guard lock(FLock);
        return FWaiting;
    }

private:
    void Sleep(std::uint32_t ms) {
        std::unique_lock lock(FLock);
        FWaiting = true;
        FChanged.notify_all();
        FChanged.wait(lock, [&] { return FGranted > 0 || FReleased; });
        if (FGranted > 0) --FGranted;
        FWaiting = false;
        FNow += ms;
        ++FTaken;
        FChanged.notify_all();
    }

    int Grant(int count) {
        std::lock_guard lock(FLock);
        FGranted += count;
        FChanged.notify_all();
        return FTaken + FGranted;
    }

    template <class Condition>
    bool Await(Condition condition) {
        return FLoop.ProcessUntil(
            [&] {
                std::unique_lock lock(FLock);
                return FChanged.wait_for(lock, 5ms, [&] { return condition(); });
            },
            10s);
    }

    TManualEventLoop& FLoop;
    std::mutex FLock;
    std::condition_variable FChanged;
    int FGranted = 0;
    int FTaken = 0;
    bool FWaiting = false;
    bool FReleased = false;
    std::uint64_t FNow = 0;
};

// Each test gets its own main-thread loop, installed for the test's length.
class ThreadTimer : public ::testing::Test {
protected:
    ThreadTimer() {
        Loop.SetMainThread(std::this_thread::get_id());
        SetEventLoop(&Loop);
    }
    ~ThreadTimer() override { SetEventLoop(nullptr); }

    // A timer on the step clock that counts its events and notes the clock at the last one.
    std::unique_ptr<TMyTimer32> CountingTimer(std::uint32_t interval) {
        auto timer = std::make_unique<TMyTimer32>(Clock.Sleeper());
        timer->SetInterval(interval);
        timer->SetOnTimer([this](TMyTimer32&) {
            ++Fired;
            FiredAt = Clock.Now();
            FiredOnMain = Loop.IsMainThread();
        });
        return timer;
    }

    TManualEventLoop Loop;
    TStepClock Clock{Loop};
    std::atomic<int> Fired{0};
    std::atomic<std::uint64_t> FiredAt{0};
    std::atomic<bool> FiredOnMain{false};
};

TEST_F(ThreadTimer, SleepStepFollowsTheInterval) {
    struct {
        std::uint32_t Interval, Step;
    } cases[] = {{60000, 500}, {200, 200}, {750, 750}, {1000, 500}, {1499, 749}, {499, 499}, {500, 500}, {1001, 500}, {0, 0}};
    for (auto c : cases) EXPECT_EQ(TMyTimer32::SleepStepFor(c.Interval), c.Step) << c.Interval;

    TMyTimer32 timer;
    EXPECT_EQ(timer.MinSleepInterval(), 500u);
    timer.SetInterval(200);
    timer.SetInterval(300);
    EXPECT_EQ(timer.MinSleepInterval(), 300u);
}

TEST_F(ThreadTimer, FiresOnTheMainThreadOnceTheStepsReachTheInterval) {
    auto timer = CountingTimer(1499);
    timer->SetEnabled(true);
    EXPECT_TRUE(timer->Enabled());
    EXPECT_NE(timer->GetTimerThreadID(), 0);
    ASSERT_TRUE(Clock.Advance(2));
    EXPECT_EQ(Fired, 0) << "two steps of 749 ms stay below 1499 ms";
    ASSERT_TRUE(Clock.Advance(1));
    EXPECT_EQ(Fired, 1);
    EXPECT_EQ(FiredAt, 2247u);
    EXPECT_TRUE(FiredOnMain);
    ASSERT_TRUE(Clock.Advance(3));
    EXPECT_EQ(Fired, 2) << "the count starts again after each event";
    Clock.ReleaseAll();
}

TEST_F(ThreadTimer, ADisabledTimerKeepsTheTimeItCounted) {
    auto timer = CountingTimer(60000);
    timer->SetEnabled(true);
    ASSERT_TRUE(Clock.Advance(40));  // 20 s
    timer->SetEnabled(false);
    ASSERT_TRUE(Clock.AdvanceTaken(1)) << "the step under way ends, then the worker stops";
    EXPECT_FALSE(Clock.Waiting());
    timer->SetEnabled(true);
    ASSERT_TRUE(Clock.AwaitWaiting());
    ASSERT_TRUE(Clock.Advance(78));
    EXPECT_EQ(Fired, 0);
    ASSERT_TRUE(Clock.Advance(1));
    EXPECT_EQ(Fired, 1);
    EXPECT_EQ(FiredAt, 60000u) << "120 steps of 500 ms in all";
    Clock.ReleaseAll();
}

TEST_F(ThreadTimer, AHandlerThatDisablesTheTimerStopsItUntilEnabledAgain) {
    TMyTimer32 timer(Clock.Sleeper());
    timer.SetInterval(1000);
    timer.SetOnTimer([&](TMyTimer32& sender) {
        ++Fired;
        sender.SetEnabled(false);
    });
    timer.SetEnabled(true);
    ASSERT_TRUE(Clock.AdvanceTaken(2));
    ASSERT_TRUE(Loop.ProcessUntil([&] { return Fired == 1; }, 10s));
    EXPECT_FALSE(timer.Enabled());
    Loop.ProcessUntil([] { return false; }, 50ms);
    EXPECT_FALSE(Clock.Waiting()) << "the worker suspended itself after the handler";

    timer.SetEnabled(true);
    EXPECT_TRUE(timer.Enabled());
    ASSERT_TRUE(Clock.AwaitWaiting());
    ASSERT_TRUE(Clock.AdvanceTaken(2));
    ASSERT_TRUE(Loop.ProcessUntil([&] { return Fired == 2; }, 10s));
    Clock.ReleaseAll();
}

TEST_F(ThreadTimer, EnabledWithoutIntervalOrHandlerNeverRuns) {
    for (bool withHandler : {false, true}) {
        TMyTimer32 timer(Clock.Sleeper());
        if (withHandler) {
            timer.SetOnTimer([&](TMyTimer32&) { ++Fired; });
            timer.SetInterval(0);
        }
        timer.SetEnabled(true);
        EXPECT_TRUE(timer.Enabled());
        EXPECT_NE(timer.GetTimerThreadID(), 0) << "the worker exists but stays suspended";
        Loop.ProcessUntil([] { return false; }, 50ms);
        EXPECT_EQ(Clock.Taken(), 0);
        EXPECT_FALSE(Clock.Waiting());
    }
    EXPECT_EQ(Fired, 0);
}

TEST_F(ThreadTimer, NothingFiresOrStartsWhileTheApplicationEnds) {
    auto running = CountingTimer(500);
    running->SetEnabled(true);
    ASSERT_TRUE(Clock.AwaitWaiting());
    Loop.Terminate();
    ASSERT_TRUE(Clock.Advance(2));
    EXPECT_EQ(Fired, 0);

    auto late = CountingTimer(500);
    late->SetEnabled(true);
    EXPECT_FALSE(late->Enabled()) << "a worker that could not be resumed leaves the timer disabled";
    Clock.ReleaseAll();
}

TEST_F(ThreadTimer, WithoutSynchronisationTheWorkerFiresItself) {
    TMyTimer32 timer(Clock.Sleeper());
    timer.SetSynchronizeWithMainThread(false);
    timer.SetInterval(100);
    std::atomic<long> firedOn{0};
    timer.SetOnTimer([&](TMyTimer32&) { firedOn = static_cast<long>(::syscall(SYS_gettid)); });
    timer.SetEnabled(true);
    ASSERT_TRUE(Clock.Advance(1));
    EXPECT_EQ(firedOn, timer.GetTimerThreadID());
    EXPECT_EQ(Loop.PendingCount(), 0u);
    Clock.ReleaseAll();
}

TEST_F(ThreadTimer, DestroyingWhileTheWorkerWaitsForTheMainThreadReturns) {
    auto timer = CountingTimer(100);
    timer->SetEnabled(true);
    Clock.ReleaseAll();
    // The worker has queued its event for the main thread and waits; the main thread does not serve
    // the queue but destroys the timer.
    ASSERT_TRUE(kv::test::WaitUntil([&] { return Loop.PendingCount() > 0; }));
    timer.reset();
    Loop.ProcessMessages();
    EXPECT_EQ(Fired, 0) << "a queued event of a destroyed timer does nothing";
}

TEST_F(ThreadTimer, DestroyingDuringARealSleepEndsTheWorker) {
    // Real sleeps that note when the worker went into one and when it came out. What the worker and
    // the destroying thread use is shared, so that it outlives a test that failed.
    struct TSleeps {
        std::atomic<int> Begun{0}, Ended{0}, Fired{0};
    };
    auto sleeps = std::make_shared<TSleeps>();
    auto timer = std::make_unique<TMyTimer32>([sleeps](std::uint32_t ms) {
        ++sleeps->Begun;
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        ++sleeps->Ended;
    });
    timer->SetInterval(60000);  // sleeps in steps of 500 ms; fires only after a minute
    timer->SetOnTimer([sleeps](TMyTimer32&) { ++sleeps->Fired; });
    timer->SetEnabled(true);
    const long worker = timer->GetTimerThreadID();
    ASSERT_TRUE(kv::test::WaitUntil([&] { return sleeps->Begun > 0; }));

    // Destroyed beside the test, so that a destructor that never returns fails the test rather than
    // hanging it.
    auto returned = std::make_shared<std::atomic<bool>>(false);
    std::thread([timer = std::move(timer), returned]() mutable {
        timer.reset();
        *returned = true;
    }).detach();
    ASSERT_TRUE(kv::test::WaitUntil([&] { return returned->load(); })) << "the destructor did not return";
    EXPECT_EQ(sleeps->Ended, sleeps->Begun) << "the destructor returned while the worker still slept";
    EXPECT_TRUE(kv::test::WaitUntil(
        [&] { return kv::test::ThreadActivity(worker) == kv::test::TThreadActivity::Ended; }))
        << "the worker goes on";
    EXPECT_EQ(sleeps->Fired, 0);
    EXPECT_EQ(Loop.PendingCount(), 0u) << "nothing was left for the main thread";
}

}  // namespace
}  // namespace kv::base
