// Tests of the event loop without a GUI, for tests and for the time before the program's loop runs.
#include "base/manual_event_loop.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace kv::base {
namespace {

using namespace std::chrono_literals;

// Drives a TManualEventLoop by hand: posted work waits in its queue until the main thread calls
// ProcessMessages or ProcessUntil, then runs in the order of posting. The main thread is the one
// given to SetMainThread, else the first that asks. RunOnMainThreadAndWait blocks a worker until
// its work ran and throws the work's exception there; on the main thread it runs the work
// directly. The last test covers the program-wide loop that SetEventLoop installs and EventLoop
// returns.
TEST(ManualEventLoop, WorkFromOtherThreadsRunsOnTheMainThreadInOrder) {
    TManualEventLoop loop;
    loop.SetMainThread(std::this_thread::get_id());
    std::vector<int> ran;
    std::vector<bool> onMain;
    std::thread worker([&] {
        EXPECT_FALSE(loop.IsMainThread());
        for (int i = 0; i < 3; ++i)
            loop.RunOnMainThread([&, i] {
                ran.push_back(i);
                onMain.push_back(loop.IsMainThread());
            });
    });
    // The worker ends before any work ran, so posting does not wait for the work.
    worker.join();
    EXPECT_TRUE(ran.empty()) << "posted work runs only when the main thread processes messages";
    loop.ProcessMessages();
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(onMain, (std::vector<bool>{true, true, true}));
}

TEST(ManualEventLoop, TheFirstThreadThatAsksBecomesTheMainThread) {
    TManualEventLoop loop;
    EXPECT_TRUE(loop.IsMainThread());
    bool otherIsMain = true;
    // Joined within the statement, so the answer is written before it is read.
    std::thread([&] { otherIsMain = loop.IsMainThread(); }).join();
    EXPECT_FALSE(otherIsMain);
}

TEST(ManualEventLoop, RunAndWaitReturnsAfterTheMainThreadRanTheWorkAndPassesItsException) {
    TManualEventLoop loop;
    loop.SetMainThread(std::this_thread::get_id());
    std::thread::id ranOn;
    std::string caught;
    bool finished = false;
    std::thread worker([&] {
        loop.RunOnMainThreadAndWait([&] { ranOn = std::this_thread::get_id(); });
        try {
            loop.RunOnMainThreadAndWait([] { throw std::runtime_error("boom"); });
        } catch (const std::runtime_error& e) {
            caught = e.what();
        }
        // Posted last: once this ran, both waiting calls have returned and caught is set.
        loop.RunOnMainThread([&] { finished = true; });
    });
    // Must come before the join: the worker blocks until this thread processes its work, so
    // joining first would leave both waiting.
    EXPECT_TRUE(loop.ProcessUntil([&] { return finished; }, 10s));
    worker.join();
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    EXPECT_EQ(caught, "boom");
}

TEST(ManualEventLoop, RunAndWaitOnTheMainThreadRunsAtOnce) {
    TManualEventLoop loop;
    bool ran = false;
    loop.RunOnMainThreadAndWait([&] { ran = true; });
    EXPECT_TRUE(ran);
    EXPECT_EQ(loop.PendingCount(), 0u);
}

TEST(ManualEventLoop, WorkQueuedWhileProcessingWaitsForTheNextCall) {
    TManualEventLoop loop;
    int runs = 0;
    std::function<void()> again = [&] {
        ++runs;
        loop.RunOnMainThread(again);
    };
    loop.RunOnMainThread(again);
    loop.ProcessMessages();
    // A call that ran until the queue was empty would never return here, since each run posts the
    // next.
    EXPECT_EQ(runs, 1);
    loop.ProcessMessages();
    EXPECT_EQ(runs, 2);
}

TEST(ManualEventLoop, AThrowingPieceOfWorkLeavesTheRestQueued) {
    TManualEventLoop loop;
    std::vector<int> ran;
    loop.RunOnMainThread([&] { ran.push_back(1); });
    loop.RunOnMainThread([] { throw std::runtime_error("bad"); });
    loop.RunOnMainThread([&] { ran.push_back(3); });
    EXPECT_THROW(loop.ProcessMessages(), std::runtime_error);
    EXPECT_EQ(ran, std::vector<int>{1});
    // The first piece ran and the throwing one left the queue, so one of three remains.
    EXPECT_EQ(loop.PendingCount(), 1u);
    loop.ProcessMessages();
    EXPECT_EQ(ran, (std::vector<int>{1, 3}));
}

TEST(EventLoop, InstallsAndRemovesALoop) {
    TManualEventLoop mine;
    SetEventLoop(&mine);
    EXPECT_EQ(&EventLoop(), &mine);
    // The loop is held by address, so it is removed before mine goes out of scope.
    SetEventLoop(nullptr);
    EXPECT_NE(&EventLoop(), &mine);
    mine.Terminate();
    EXPECT_TRUE(mine.Terminated());
}

}  // namespace
}  // namespace kv::base
