// Tests of running procedures later on the main thread, and waiting for them while messages are processed.
#include "host/browser/await.h"

#include "base/manual_event_loop.h"
#include "tests/support/main_thread_loop.h"
#include "tests/support/thread_activity.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace kv::host {
namespace {

class AwaitAndWait : public ::testing::Test {
protected:
    kv::test::TMainThreadLoop FLoop;
};

TEST_F(AwaitAndWait, DeferredProceduresRunOnlyWhenTheMainThreadProcessesMessages) {
    std::vector<int> ran;
    Await([&] { ran.push_back(1); });
    std::thread([&] { Await([&] { ran.push_back(2); }); }).join();
    EXPECT_TRUE(ran.empty()) << "never inside the call";
    Await([] { throw std::runtime_error("reported, not passed on"); });
    FLoop.ProcessMessages();
    std::sort(ran.begin(), ran.end());
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
}

// The job waits for something only the main thread's messages bring: it ends only because the
// main thread keeps processing them meanwhile. Its failure reaches the caller.
TEST_F(AwaitAndWait, AJobOffTheMainThreadKeepsMessagesFlowing) {
    std::atomic<bool> answered{false};
    RunProcessingMessages([&] {
        Await([&] { answered = true; });
        while (!answered) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    EXPECT_TRUE(answered);
    EXPECT_THROW(RunProcessingMessages([] { throw std::runtime_error("Server antwortet nicht"); }),
                 std::runtime_error);
}

TEST_F(AwaitAndWait, WaitEndsOnTheFlagTheTimeOrTermination) {
    TCompletionFlag flag{1};
    bool pumped = false;
    Await([&] { pumped = true; });
    WaitForFlagProcessingMessages(flag, 1000);
    EXPECT_FALSE(pumped) << "a flag set on entry returns without processing messages";

    flag = 0;
    Await([&] { flag = 1; });
    WaitForFlagProcessingMessages(flag, 60000);
    EXPECT_EQ(flag.load(), 1) << "the completion arrives as a message inside the wait";

    flag = 0;
    WaitForFlagProcessingMessages(flag, 0);
    EXPECT_EQ(flag.load(), 0) << "a timeout of 0 returns after one pass";

    std::thread setter([&] { flag = 1; });
    WaitForFlagProcessingMessages(flag, 60000);
    setter.join();
    EXPECT_EQ(flag.load(), 1);

    flag = 0;
    FLoop.Terminate();
    WaitForFlagProcessingMessages(flag, 60000);
    EXPECT_EQ(flag.load(), 0) << "a terminating application ends the wait at once";
}

// Counts how often the wait looks at the loop: a wait that sleeps on it looks a few times per step,
// one that polls it thousands of times.
class TCountingLoop : public kv::base::TManualEventLoop {
public:
    void ProcessMessages() override {
        ++Passes;
        TManualEventLoop::ProcessMessages();
    }
    std::atomic<int> Passes = 0;
};

TEST(WaitForFlagProcessingMessages, SleepsOnTheLoopAndWakesForTheCompletion) {
    TCountingLoop loop;
    kv::base::SetEventLoop(&loop);
    loop.SetMainThread(std::this_thread::get_id());
    TCompletionFlag flag{0};
    WaitForFlagProcessingMessages(flag, 300);
    EXPECT_EQ(flag.load(), 0);
    EXPECT_LT(loop.Passes.load(), 100)
        << "a 300 ms wait looked at the loop " << loop.Passes.load() << " times";

    // A completion posted from another thread once the wait has begun ends the wait when it arrives.
    loop.Passes = 0;
    std::thread completer([&] {
        kv::test::WaitUntil([&] { return loop.Passes > 0; });
        Await([&] { flag = 1; });
    });
    WaitForFlagProcessingMessages(flag, std::chrono::milliseconds(kv::test::WaitLimit).count());
    completer.join();
    EXPECT_EQ(flag.load(), 1);
    EXPECT_LT(loop.Passes.load(), 1000);
    kv::base::SetEventLoop(nullptr);
}

TEST(LowerCasePos, FindsWithoutRegardToCase) {
    EXPECT_EQ(LowerCasePos("ABC", "xabc"), 2);
    EXPECT_EQ(LowerCasePos("Ü", "grÜße"), 3);
    EXPECT_EQ(LowerCasePos("abc", ""), 0);
    EXPECT_EQ(LowerCasePos("", "abc"), 0);
    EXPECT_EQ(LowerCasePos("d", "abc"), 0);
}

TEST(ColorToCoreWebView2Color, GivesAlphaThenRedGreenBlue) {
    EXPECT_EQ(ColorToCoreWebView2Color(clWhite), (TCoreWebView2Color{255, 255, 255, 255}));
    EXPECT_EQ(ColorToCoreWebView2Color(0x0000FF), (TCoreWebView2Color{255, 255, 0, 0})) << "pure red";
    EXPECT_EQ(ColorToCoreWebView2Color(0x123456), (TCoreWebView2Color{255, 0x56, 0x34, 0x12}));
    EXPECT_EQ(ColorToCoreWebView2Color(clWindow), (TCoreWebView2Color{255, 255, 255, 255})) << "system colours resolved";
}

}  // namespace
}  // namespace kv::host
