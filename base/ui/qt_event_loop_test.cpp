// Tests of the program's event loop: Qt's, on the thread that created the QApplication.
#include "base/ui/qt_event_loop.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "base/ui/test_application.h"

namespace kv::base {
namespace {

// Runs the Qt loop until done() holds; false after ten seconds.
bool ProcessUntil(IEventLoop& loop, const std::function<bool()>& done) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > 10000) return false;
        loop.ProcessMessages();
        std::this_thread::yield();
    }
    return true;
}

TEST(QtEventLoop, WorkFromAnotherThreadRunsOnTheMainThreadAndWaitPassesExceptions) {
    test::TestApplication();
    TQtEventLoop loop;
    EXPECT_EQ(&EventLoop(), &loop);
    EXPECT_TRUE(loop.IsMainThread());

    bool postedOnMain = false, waitedOnMain = false, workerIsMain = true, finished = false;
    std::string caught;
    std::thread worker([&] {
        workerIsMain = loop.IsMainThread();
        loop.RunOnMainThread([&] { postedOnMain = loop.IsMainThread(); });
        loop.RunOnMainThreadAndWait([&] { waitedOnMain = loop.IsMainThread(); });
        try {
            loop.RunOnMainThreadAndWait([] { throw std::runtime_error("from main"); });
        } catch (const std::runtime_error& e) {
            caught = e.what();
        }
        loop.RunOnMainThread([&] { finished = true; });
    });
    EXPECT_TRUE(ProcessUntil(loop, [&] { return finished; }));
    worker.join();
    EXPECT_FALSE(workerIsMain);
    EXPECT_TRUE(postedOnMain);
    EXPECT_TRUE(waitedOnMain);
    EXPECT_EQ(caught, "from main");
}

// Posted work and everything it holds end on the main thread, also when the main thread runs it
// before the posting call has returned: an owner that a worker thread destroys by accident may join
// that very thread (the browser connection's reader thread did).
TEST(QtEventLoop, PostedWorkIsDestroyedOnTheMainThread) {
    test::TestApplication();
    TQtEventLoop loop;
    struct TDestroyedOn {
        TDestroyedOn(std::atomic<int>& offMain, IEventLoop& loop) : OffMain(offMain), Loop(loop) {}
        ~TDestroyedOn() {
            if (!Loop.IsMainThread()) ++OffMain;
        }
        std::atomic<int>& OffMain;
        IEventLoop& Loop;
    };
    constexpr int Posts = 20000;
    std::atomic<int> offMain{0}, ran{0};
    std::atomic<bool> posted{false};
    std::thread worker([&] {
        for (int i = 0; i < Posts; ++i) {
            auto holder = std::make_shared<TDestroyedOn>(offMain, loop);
            loop.RunOnMainThread([holder = std::move(holder), &ran] { ++ran; });
        }
        loop.RunOnMainThreadAndWait([] {});
        posted = true;
    });
    EXPECT_TRUE(ProcessUntil(loop, [&] { return posted && ran == Posts; }));
    worker.join();
    EXPECT_EQ(offMain, 0) << "of " << Posts << " posted calls";
}

TEST(QtEventLoop, ExceptionsOfPostedWorkGoToTheHandlerAndTheLoopGoesOn) {
    test::TestApplication();
    TQtEventLoop loop;
    std::string reported;
    loop.SetOnException([&](std::exception_ptr error) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            reported = e.what();
        }
    });
    bool after = false;
    loop.RunOnMainThread([] { throw std::runtime_error("posted failure"); });
    loop.RunOnMainThread([&] { after = true; });
    EXPECT_TRUE(ProcessUntil(loop, [&] { return after; }));
    EXPECT_EQ(reported, "posted failure");
}

TEST(QtEventLoop, WaitingSleepsUntilWorkArrivesOrTheTimeIsUp) {
    test::TestApplication();
    TQtEventLoop loop;
    // Nothing arrives: the call comes back when its time is up.
    loop.ProcessMessagesOrWait(std::chrono::milliseconds(30));
    // Work from another thread wakes a wait long before its time (a minute) is up, and runs in it.
    bool ran = false;
    std::thread worker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        loop.RunOnMainThread([&] { ran = true; });
    });
    while (!ran) loop.ProcessMessagesOrWait(std::chrono::minutes(1));
    worker.join();
    EXPECT_TRUE(ran);
}

TEST(QtEventLoop, LeavingUninstallsTheLoop) {
    test::TestApplication();
    {
        TQtEventLoop loop;
        EXPECT_FALSE(loop.Terminated());
        loop.Terminate();
        EXPECT_TRUE(loop.Terminated());
    }
    EXPECT_EQ(dynamic_cast<TQtEventLoop*>(&EventLoop()), nullptr);
}

}  // namespace
}  // namespace kv::base
