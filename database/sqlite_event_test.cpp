// Tests of the events: handles shared by several holders, events that reset themselves, waits for
// several events, the waits that run a procedure, and the named events that the user's processes
// share.
#include "database/sqlite_event.h"

#include "database/shared_event_object.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <stdexcept>
#include <string_view>
#include <thread>

#include "tests/support/main_thread_loop.h"
#include "tests/support/read_only_shared_memory.h"
#include "tests/support/temp_dir.h"
#include "tests/support/thread_activity.h"

namespace kv::db {
namespace {

// A name no other test run uses.
std::string UniqueName(const std::string& lead) {
    return lead + " " + std::to_string(::getpid()) + " " + std::to_string(std::random_device{}());
}

// The shared-memory files of the user's events named like this.
bool SharedMemoryLeft(const std::string& eventName) {
    for (const auto& entry : std::filesystem::directory_iterator("/dev/shm"))
        if (entry.path().filename().string().find(eventName) != std::string::npos) return true;
    return false;
}

// The name under which the event is found, as its holders see it.
std::string GlobalName(const std::string& name) {
    std::string globalName = "Global\\yq_evt_" + name;
    std::ranges::replace(globalName, ' ', '_');
    return globalName;
}

// The name under which Create's named event is found.
std::string NamedEventFile(const std::string& name) {
    return "Local\\" + name;
}

// What opening the event says: "opened", or the text of its refusal.
std::string OpenGlobalEventSays(const std::string& name) {
    try {
        TSQLiteEvent::OpenGlobalEvent(name);
        return "opened";
    } catch (const EOSError& error) {
        return error.what();
    }
}

// What making an event says: "made", or the text of its refusal.
std::string CreateSays(const std::function<void()>& create) {
    try {
        create();
        return "made";
    } catch (const EOSError& error) {
        return error.what();
    }
}

TEST(SQLiteEvent, AHandleWrapsTheSameEventAndOutlivesItsFirstHolder) {
    auto first = std::make_unique<TSQLiteEvent>();
    TSQLiteEvent second(first->Handle());
    EXPECT_EQ(second.Name(), "");
    EXPECT_EQ(second.Handle(), first->Handle());
    first->ResetEvent();
    EXPECT_FALSE(second.IsSignaled());
    second.SetEvent();
    EXPECT_TRUE(first->IsSignaled());
    first.reset();
    second.ResetEvent();
    EXPECT_EQ(second.WaitFor(0), wrTimeout);
    second.SetEvent();
    EXPECT_EQ(second.WaitFor(TSQLiteEvent::INFINITE), wrSignaled);

    try {
        TSQLiteEvent none(TEventHandle{});
        ADD_FAILURE() << "a null handle was taken";
    } catch (const base::Exception& error) {
        EXPECT_EQ(std::string(error.what()), "Event handle can't be NULL.");
    }
}

TEST(SQLiteEvent, WaitForMultipleWaitsForOneOrForAll) {
    struct TCase {
        const char* name;
        std::vector<bool> signaled;
        bool all;
        std::size_t len;
        TWaitResult result;
        int signaledIndex;  // -1: none named
    } cases[] = {
        {"none signaled, one wanted", {false, false, false}, false, 0, wrTimeout, -1},
        {"the second signaled, one wanted", {false, true, true}, false, 0, wrSignaled, 1},
        {"two of three signaled, all wanted", {true, false, true}, true, 0, wrTimeout, -1},
        {"all signaled, all wanted", {true, true, true}, true, 0, wrSignaled, -1},
        {"only the first two taken", {true, true, false}, true, 2, wrSignaled, -1},
        {"the signaled one lies beyond Len", {false, false, true}, false, 2, wrTimeout, -1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::unique_ptr<TSQLiteEvent>> events;
        std::vector<TSQLiteEvent*> handles;
        for (const bool signaled : c.signaled) {
            events.push_back(std::make_unique<TSQLiteEvent>());
            if (!signaled) events.back()->ResetEvent();
            handles.push_back(events.back().get());
        }
        TSQLiteEvent* signaledObj = events.front().get();
        EXPECT_EQ(TSQLiteEvent::WaitForMultiple(handles, 0, c.all, signaledObj, c.len), c.result);
        EXPECT_EQ(signaledObj, c.signaledIndex < 0 ? nullptr : events[c.signaledIndex].get());
    }

    // More events than one wait takes, or none, is an error.
    std::vector<std::unique_ptr<TSQLiteEvent>> many;
    std::vector<TSQLiteEvent*> handles;
    for (std::size_t i = 0; i <= TSQLiteEvent::MaxWaitObjects; ++i) {
        many.push_back(std::make_unique<TSQLiteEvent>());
        handles.push_back(many.back().get());
    }
    TSQLiteEvent* signaledObj = nullptr;
    EXPECT_EQ(TSQLiteEvent::WaitForMultiple(handles, 0, true, signaledObj), wrError);
    EXPECT_EQ(TSQLiteEvent::WaitForMultiple({}, 0, true, signaledObj), wrError);
    EXPECT_EQ(TSQLiteEvent::WaitForMultiple(handles, 0, true, signaledObj, TSQLiteEvent::MaxWaitObjects), wrSignaled);

    // A wait without limit wakes when another thread signals the last one missing.
    TSQLiteEvent first, second;
    first.ResetEvent();
    second.ResetEvent();
    std::thread setter([&] {
        first.SetEvent();
        second.SetEvent();
    });
    EXPECT_EQ(TSQLiteEvent::WaitForMultiple({&first, &second}, TSQLiteEvent::INFINITE, true, signaledObj), wrSignaled);
    setter.join();
}

// Each of two threads waits for the event without limit; counts those that got through.
class TTwoWaiters {
public:
    explicit TTwoWaiters(TSQLiteEvent& event) {
        for (auto& waiter : FWaiters)
            waiter = std::thread([&] {
                if (event.WaitFor(TSQLiteEvent::INFINITE) == wrSignaled) ++FThrough;
            });
    }
    ~TTwoWaiters() {
        for (auto& waiter : FWaiters) waiter.join();
    }
    int Through() const { return FThrough; }
    bool Reach(int through) {
        return test::WaitUntil([&] { return FThrough >= through; });
    }

private:
    std::atomic<int> FThrough{0};
    std::thread FWaiters[2];
};

// One signal lets every waiter through an event reset by hand and stays; an event that resets
// itself lets one through and is reset, within the process and shared by name alike.
TEST(SQLiteEvent, AnEventThatResetsItselfLetsOneWaiterThroughForEachSignal) {
    struct TCase {
        const char* name;
        bool manualReset;
        std::string eventName;
    } const cases[] = {
        {"reset by hand", true, ""},
        {"resets itself", false, ""},
        {"resets itself, shared by name", false, UniqueName("Einzeln")},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TSQLiteEvent event(c.manualReset, false, c.eventName);
        EXPECT_EQ(event.Name(), c.eventName);
        EXPECT_TRUE(event.IsSignaled()) << "a new event is set whatever the initial state";
        EXPECT_EQ(event.WaitFor(0), wrSignaled);
        EXPECT_EQ(event.IsSignaled(), c.manualReset) << "a successful wait";
        event.ResetEvent();
        {
            TTwoWaiters waiters(event);
            event.SetEvent();
            ASSERT_TRUE(waiters.Reach(1));
            if (c.manualReset) {
                EXPECT_TRUE(waiters.Reach(2));
                EXPECT_TRUE(event.IsSignaled());
            } else {
                EXPECT_FALSE(event.IsSignaled()) << "the signal was taken";
                EXPECT_EQ(waiters.Through(), 1);
                event.SetEvent();
                ASSERT_TRUE(waiters.Reach(2));
                EXPECT_FALSE(event.IsSignaled());
            }
        }
        EXPECT_EQ(event.WaitFor(0), c.manualReset ? wrSignaled : wrTimeout);
    }
}

// A wait for one of several takes only the event it names; a wait for all takes every event that
// resets itself when all are signaled, and none when one is missing.
TEST(SQLiteEvent, AWaitForAllTakesEveryEventThatResetsItselfOrNone) {
    TSQLiteEvent first(false, false, ""), second(false, false, ""), byHand(true, false, "");
    TSQLiteEvent* signaledObj = nullptr;
    EXPECT_EQ(TSQLiteEvent::WaitForMultiple({&first, &second}, 0, false, signaledObj), wrSignaled);
    EXPECT_EQ(signaledObj, &first);
    EXPECT_FALSE(first.IsSignaled());
    EXPECT_TRUE(second.IsSignaled());

    EXPECT_EQ(TSQLiteEvent::WaitForMultiple({&second, &byHand, &first}, 0, true, signaledObj), wrTimeout);
    EXPECT_TRUE(second.IsSignaled()) << "a failed wait takes nothing";
    first.SetEvent();
    EXPECT_EQ(TSQLiteEvent::WaitForMultiple({&second, &byHand, &first}, 0, true, signaledObj), wrSignaled);
    EXPECT_FALSE(first.IsSignaled());
    EXPECT_FALSE(second.IsSignaled());
    EXPECT_TRUE(byHand.IsSignaled());

    // The same event twice, through two holders, is taken once.
    first.SetEvent();
    TSQLiteEvent again(first.Handle());
    EXPECT_EQ(TSQLiteEvent::WaitForMultiple({&first, &again}, 0, true, signaledObj), wrSignaled);
    EXPECT_FALSE(first.IsSignaled());
}

TEST(SQLiteEvent, AwaitForProcRunsTheProcedureOnlyOnceItsEventsAreSignaled) {
    test::TMainThreadLoop loop;
    const auto caller = std::this_thread::get_id();

    // Without Synchronize on a thread of its own, once another thread signals the event.
    TSQLiteEvent event;
    event.ResetEvent();
    std::thread::id ranOn;
    std::thread setter([&] { event.SetEvent(); });
    TSQLiteEvent::_AwaitForProc([&] { ranOn = std::this_thread::get_id(); }, event, false, TSQLiteEvent::INFINITE);
    setter.join();
    EXPECT_NE(ranOn, std::thread::id{});
    EXPECT_NE(ranOn, caller);

    // With Synchronize on the main thread, which is the caller's here.
    ranOn = {};
    TSQLiteEvent::_AwaitForProc([&] { ranOn = std::this_thread::get_id(); }, event, true, TSQLiteEvent::INFINITE);
    EXPECT_EQ(ranOn, caller);

    // The wait runs out: nothing runs, nothing raises.
    event.ResetEvent();
    bool ran = false;
    EXPECT_NO_THROW(TSQLiteEvent::_AwaitForProc([&] { ran = true; }, event, false, 0));
    EXPECT_FALSE(ran);

    // What the procedure raises reaches the caller.
    event.SetEvent();
    EXPECT_THROW(TSQLiteEvent::_AwaitForProc([] { throw base::Exception("kaputt"); }, event, false, 0),
                 base::Exception);

    // Several events: all must be signaled; empty entries do not count.
    TSQLiteEvent other;
    other.ResetEvent();
    TSQLiteEvent::_AwaitForProcS([&] { ran = true; }, {&event, nullptr, &other}, false, 0);
    EXPECT_FALSE(ran);
    std::thread otherSetter([&] { other.SetEvent(); });
    TSQLiteEvent::_AwaitForProcS([&] { ran = true; }, {&event, nullptr, &other}, true, TSQLiteEvent::INFINITE);
    otherSetter.join();
    EXPECT_TRUE(ran);
}

TEST(GlobalEvent, IsCreatedOrOpenedByNameAndGoesWithItsLastHolder) {
    const std::string name = UniqueName("Kalvora Test");
    const std::string underscored = GlobalName(name);

    EXPECT_EQ(OpenGlobalEventSays(name), "Can't open global event, doesn't exists or access denied.");
    {
        auto created = TSQLiteEvent::CreateGlobalEvent(name);
        EXPECT_EQ(created->Name(), underscored);
        EXPECT_TRUE(created->IsSignaled());
        created->ResetEvent();
        auto opened = TSQLiteEvent::OpenGlobalEvent(name);
        EXPECT_EQ(opened->Name(), underscored);
        EXPECT_FALSE(opened->IsSignaled());
        EXPECT_EQ(opened->WaitFor(0), wrTimeout);
        // Created once more: the same event, signaled as every new holder leaves it.
        auto again = TSQLiteEvent::CreateGlobalEvent(name);
        EXPECT_TRUE(opened->IsSignaled());
        EXPECT_EQ(opened->WaitFor(TSQLiteEvent::INFINITE), wrSignaled);
        TSQLiteEvent* signaledObj = nullptr;
        created->ResetEvent();
        TSQLiteEvent local;
        local.ResetEvent();
        std::thread setter([&] { again->SetEvent(); });
        EXPECT_EQ(TSQLiteEvent::WaitForMultiple({&local, opened.get()}, TSQLiteEvent::INFINITE, false, signaledObj),
                  wrSignaled);
        setter.join();
        EXPECT_EQ(signaledObj, opened.get());
        created.reset();
        EXPECT_NO_THROW(TSQLiteEvent::OpenGlobalEvent(name)) << "two holders are left";
    }
    EXPECT_EQ(OpenGlobalEventSays(name), "Can't open global event, doesn't exists or access denied.");
    EXPECT_FALSE(SharedMemoryLeft(underscored));
}

// An object under the name that others may write is not taken: not opened, not used to create.
TEST(GlobalEvent, AnObjectOthersMayChangeIsRefused) {
    std::string name = UniqueName("Fremd");
    std::ranges::replace(name, ' ', '_');
    const std::string planted = "/kv-" + std::to_string(::geteuid()) + "-Global\\yq_evt_" + name;
    const int fd = ::shm_open(planted.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    ASSERT_GE(fd, 0);
    ::fchmod(fd, 0666);
    ASSERT_EQ(::ftruncate(fd, 4096), 0);
    ::close(fd);
    EXPECT_EQ(OpenGlobalEventSays(name), "Can't open global event, doesn't exists or access denied.");
    EXPECT_EQ(CreateSays([&] { TSQLiteEvent::CreateGlobalEvent(name); }),
              "Das Ereignis „" + GlobalName(name) +
                  "“ kann nicht angelegt werden: Unter seinem Namen liegt im Ordner /dev/shm eine Datei, die nicht "
                  "allein diesem Benutzer gehört oder kein solches Ereignis ist.");
    ::shm_unlink(planted.c_str());
}

// Another process opens the event by its name, waits for it and answers through a second one.
TEST(GlobalEvent, HandsOverBetweenTwoProcesses) {
    const std::string go = UniqueName("los"), done = UniqueName("fertig");
    auto goEvent = TSQLiteEvent::CreateGlobalEvent(go);
    auto doneEvent = TSQLiteEvent::CreateGlobalEvent(done);
    goEvent->ResetEvent();
    doneEvent->ResetEvent();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int status = 1;
        try {
            auto childGo = TSQLiteEvent::OpenGlobalEvent(go);
            auto childDone = TSQLiteEvent::OpenGlobalEvent(done);
            if (childGo->WaitFor(TSQLiteEvent::INFINITE) == wrSignaled) {
                childDone->SetEvent();
                status = 0;
            }
        } catch (...) {
        }
        ::_exit(status);
    }
    goEvent->SetEvent();
    EXPECT_EQ(doneEvent->WaitFor(TSQLiteEvent::INFINITE), wrSignaled);
    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// A process of its own that holds the event: it creates it (and resets it) or opens it, says so,
// and then waits until it is told to end, which it does without letting go of the event, or until
// it is killed.
class THolderProcess {
public:
    THolderProcess(const std::string& name, bool create) {
        int ready[2];
        if (::pipe2(ready, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        sigset_t told, before;
        ::sigemptyset(&told);
        ::sigaddset(&told, SIGUSR1);
        ::pthread_sigmask(SIG_BLOCK, &told, &before);
        FPid = ::fork();
        if (FPid == 0) {
            ::close(ready[0]);
            try {
                auto event = create ? TSQLiteEvent::CreateGlobalEvent(name) : TSQLiteEvent::OpenGlobalEvent(name);
                if (create) event->ResetEvent();
                const char said = 'h';
                int signal = 0;
                if (::write(ready[1], &said, 1) == 1) ::sigwait(&told, &signal);
                ::_exit(0);  // the event is still held
            } catch (...) {
                ::_exit(1);
            }
        }
        ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
        ::close(ready[1]);
        char said = 0;
        FHolding = FPid > 0 && ::read(ready[0], &said, 1) == 1;
        ::close(ready[0]);
    }
    THolderProcess(const THolderProcess&) = delete;
    THolderProcess& operator=(const THolderProcess&) = delete;
    ~THolderProcess() { Kill(); }

    bool Holding() const { return FHolding; }
    void Kill() { End(SIGKILL); }
    void EndWithoutLettingGo() {
        EXPECT_EQ(End(SIGUSR1), 0) << "it ended by itself";
    }

private:
    // The wait status.
    int End(int signal) {
        int status = -1;
        if (FPid > 0 && ::kill(FPid, signal) == 0) ::waitpid(FPid, &status, 0);
        FPid = -1;
        return status;
    }

    pid_t FPid = -1;
    bool FHolding = false;
};

// However its holder processes end, the event is gone once none of them runs; while one runs, it
// opens as before.
TEST(GlobalEvent, IsGoneOnceEveryHolderProcessHasEndedHoweverItEnded) {
    struct TCase {
        const char* name;
        void (THolderProcess::*end)();
    } const cases[] = {
        {"killed with SIGKILL", &THolderProcess::Kill},
        {"ended without letting go", &THolderProcess::EndWithoutLettingGo},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = UniqueName("Halter");
        THolderProcess creator(name, true);
        ASSERT_TRUE(creator.Holding());
        THolderProcess opener(name, false);
        ASSERT_TRUE(opener.Holding());

        (creator.*c.end)();
        {
            // The one the creator made and reset, not a new one.
            auto opened = TSQLiteEvent::OpenGlobalEvent(name);
            EXPECT_FALSE(opened->IsSignaled());
        }
        EXPECT_TRUE(SharedMemoryLeft(GlobalName(name))) << "a holder still runs";

        (opener.*c.end)();
        EXPECT_EQ(OpenGlobalEventSays(name), "Can't open global event, doesn't exists or access denied.");
        EXPECT_FALSE(SharedMemoryLeft(GlobalName(name)));

        // The name is free for a new event, which this process holds alone.
        {
            auto created = TSQLiteEvent::CreateGlobalEvent(name);
            EXPECT_TRUE(created->IsSignaled());
            EXPECT_EQ(OpenGlobalEventSays(name), "opened");
        }
        EXPECT_FALSE(SharedMemoryLeft(GlobalName(name)));
    }
}

// A process of its own that runs a body, which tells the test how far it came (Say) and hears when
// to go on (Hear); it ends with 0 when the body returned true. A process still running when the
// test lets go of it is killed.
class TChildProcess {
public:
    explicit TChildProcess(const std::function<bool(TChildProcess&)>& body) {
        if (::pipe2(FToTest, O_CLOEXEC) != 0 || ::pipe2(FToChild, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe");
        FPid = ::fork();
        if (FPid == 0) {
            bool done = false;
            try {
                done = body(*this);
            } catch (...) {
            }
            ::_exit(done ? 0 : 1);
        }
    }
    TChildProcess(const TChildProcess&) = delete;
    TChildProcess& operator=(const TChildProcess&) = delete;
    ~TChildProcess() {
        Kill();
        for (const int fd : {FToTest[0], FToTest[1], FToChild[0], FToChild[1]}) ::close(fd);
    }
    void Kill() {
        if (FPid > 0 && ::kill(FPid, SIGKILL) == 0) ::waitpid(FPid, nullptr, 0);
        FPid = -1;
    }

    pid_t Pid() const { return FPid; }

    // In the child.
    void Say(char word) { (void)!::write(FToTest[1], &word, 1); }
    bool Hear(char word) { return Read(FToChild[0], test::WaitLimit) == word; }
    // In the test.
    void Tell(char word) { (void)!::write(FToChild[1], &word, 1); }
    // The next word the child said; 0 when it said none within the limit.
    char Said() { return Read(FToTest[0], test::WaitLimit); }
    bool EndedWell() {
        int status = -1;
        const bool ended = test::WaitUntil([&] { return ::waitpid(FPid, &status, WNOHANG) == FPid; });
        if (ended) FPid = -1;
        return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

private:
    static char Read(int fd, std::chrono::milliseconds limit) {
        pollfd readable{fd, POLLIN, 0};
        char word = 0;
        if (::poll(&readable, 1, static_cast<int>(limit.count())) == 1 && ::read(fd, &word, 1) == 1) return word;
        return 0;
    }

    pid_t FPid = -1;
    int FToTest[2] = {-1, -1};
    int FToChild[2] = {-1, -1};
};

// In a child: creates the named event that resets itself, resets it, says 'r', waits for it and
// says 's' once the wait has taken its signal.
bool TakeTheSignalOnce(TChildProcess& self, const std::string& name) {
    TSQLiteEvent event(false, false, name);
    event.ResetEvent();
    self.Say('r');
    if (event.WaitFor(TSQLiteEvent::INFINITE) != wrSignaled) return false;
    self.Say('s');
    return true;
}

// A second Create of a name, in another process, gets the first one's event with the kind it was
// made with, and sets it; the machine-wide event of the same text is another one.
TEST(NamedEvent, ACreateOfTheNameInAnotherProcessGetsTheFirstEventWithItsKindAndSetsIt) {
    const std::string name = UniqueName("Zweimal");
    {
        TChildProcess first([&](TChildProcess& self) { return TakeTheSignalOnce(self, name) && self.Hear('e'); });
        ASSERT_EQ(first.Said(), 'r');
        auto global = TSQLiteEvent::CreateGlobalEvent(name);
        global->ResetEvent();

        TSQLiteEvent second(true, false, name);
        EXPECT_EQ(second.Name(), name);
        ASSERT_EQ(first.Said(), 's') << "the other process's event was set";
        EXPECT_FALSE(second.IsSignaled()) << "its waiter took the signal: it resets itself, as it was made";
        EXPECT_FALSE(global->IsSignaled()) << "the machine-wide event of the same text is another one";
        first.Tell('e');
        EXPECT_TRUE(first.EndedWell());

        // Held here alone now, the event is still the one the other process made.
        TSQLiteEvent third(true, false, name);
        EXPECT_EQ(third.WaitFor(0), wrSignaled);
        EXPECT_FALSE(second.IsSignaled());
        EXPECT_TRUE(SharedMemoryLeft(NamedEventFile(name)));
    }
    EXPECT_FALSE(SharedMemoryLeft(NamedEventFile(name)));
    EXPECT_FALSE(SharedMemoryLeft(GlobalName(name)));
}

// A wait for all of two events that reset themselves, one of them set by another process, takes
// both; while one is missing it takes none, so that another process's waiter gets the one set.
TEST(NamedEvent, AWaitForAllTakesEventsOfTwoProcessesAllAtOnceOrNone) {
    const std::string name = UniqueName("Beide");
    TSQLiteEvent shared(false, false, name), local(false, false, "");
    shared.ResetEvent();
    TSQLiteEvent* signaledObj = nullptr;
    EXPECT_EQ(TSQLiteEvent::WaitForMultiple({&shared, &local}, 0, true, signaledObj), wrTimeout);
    EXPECT_TRUE(local.IsSignaled()) << "a failed wait takes nothing";

    {
        TChildProcess setter([&](TChildProcess& self) {
            TSQLiteEvent event(false, false, name);
            event.ResetEvent();
            self.Say('r');
            if (!self.Hear('g')) return false;
            event.SetEvent();
            return true;
        });
        ASSERT_EQ(setter.Said(), 'r');
        EXPECT_EQ(TSQLiteEvent::WaitForMultiple({&shared, &local}, 0, true, signaledObj), wrTimeout);
        setter.Tell('g');
        EXPECT_EQ(TSQLiteEvent::WaitForMultiple({&shared, &local}, TSQLiteEvent::INFINITE, true, signaledObj),
                  wrSignaled);
        EXPECT_FALSE(shared.IsSignaled());
        EXPECT_FALSE(local.IsSignaled());
        EXPECT_TRUE(setter.EndedWell());
    }

    // A wait for all that lacks the local event leaves the shared one to the other process's waiter.
    TChildProcess waiter([&](TChildProcess& self) { return TakeTheSignalOnce(self, name); });
    ASSERT_EQ(waiter.Said(), 'r');
    TWaitResult result = wrError;
    std::thread all([&] {
        TSQLiteEvent* none = nullptr;
        result = TSQLiteEvent::WaitForMultiple({&local, &shared}, TSQLiteEvent::INFINITE, true, none);
    });
    shared.SetEvent();
    EXPECT_EQ(waiter.Said(), 's') << "the wait for all took the shared event alone";
    EXPECT_TRUE(waiter.EndedWell());
    shared.SetEvent();
    local.SetEvent();
    all.join();
    EXPECT_EQ(result, wrSignaled);
    EXPECT_FALSE(shared.IsSignaled());
    EXPECT_FALSE(local.IsSignaled());
}

// Two processes that wait for all of the same two events, listed in opposite orders, lock them in
// one order: neither waits for the other.
TEST(NamedEvent, WaitsForAllInTwoProcessesLockInOneOrder) {
    const std::string firstName = UniqueName("Erstes"), secondName = UniqueName("Zweites");
    TSQLiteEvent first(true, false, firstName), second(true, false, secondName);
    constexpr int kRounds = 3000;
    auto waitOften = [&](TSQLiteEvent& a, TSQLiteEvent& b) {
        TSQLiteEvent* none = nullptr;
        for (int round = 0; round < kRounds; ++round)
            if (TSQLiteEvent::WaitForMultiple({&a, &b}, TSQLiteEvent::INFINITE, true, none) != wrSignaled)
                return false;
        return true;
    };
    TChildProcess other([&](TChildProcess&) {
        TSQLiteEvent otherFirst(true, false, firstName), otherSecond(true, false, secondName);
        return waitOften(otherSecond, otherFirst);
    });
    std::atomic<bool> done = false;
    bool allSignaled = false;
    std::thread here([&] {
        allSignaled = waitOften(first, second);
        done = true;
    });
    const bool finished = test::WaitUntil([&] { return done.load(); });
    // Were they stuck, the other process's end frees the locks it held (they are robust).
    if (!finished) other.Kill();
    here.join();
    EXPECT_TRUE(finished) << "the two processes' waits locked each other out";
    EXPECT_TRUE(allSignaled);
    if (finished) EXPECT_TRUE(other.EndedWell());
}

// The names of Create's events are seldom asked for again (the program's own carry a random
// number): the removal takes the objects whose holders have all ended and leaves the others. Every
// process of the user sweeps the named events at its first named Create, and other tests run
// beside this one, so the removal itself is shown under a prefix that no other process sweeps.
TEST(NamedEvent, ThoseWhoseHoldersAllEndedAreRemovedWithoutTheirNameBeingAskedFor) {
    const std::string prefix = "KvTest" + std::to_string(::getpid()) + "\\";
    const std::string abandoned = prefix + "Verlassen", held = prefix + "Gehalten";
    const TEventHandle kept = TSharedEventObject::Create(held, false);
    TChildProcess holder([&](TChildProcess& self) {
        const TEventHandle event = TSharedEventObject::Create(abandoned, true);
        self.Say('r');
        ::_exit(0);  // without letting go
        return true;
    });
    ASSERT_EQ(holder.Said(), 'r');
    ASSERT_TRUE(holder.EndedWell());
    EXPECT_TRUE(SharedMemoryLeft(abandoned)) << "an ended holder's object stays until it is removed";

    TSharedEventObject::RemoveAbandoned(prefix);
    EXPECT_FALSE(SharedMemoryLeft(abandoned));
    EXPECT_TRUE(SharedMemoryLeft(held));
    kept->Set();
    const TEventHandle again = TSharedEventObject::Open(held);
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->Signaled()) << "still the same event";
}

// Runs this test program afresh with the variables added to its environment, running the calling
// test alone, its output dropped; its wait status.
int RunThisTestAfresh(const std::vector<std::string>& variables) {
    const ::testing::TestInfo& test = *::testing::UnitTest::GetInstance()->current_test_info();
    std::vector<std::string> arguments{"/proc/self/exe",
                                       std::string("--gtest_filter=") + test.test_suite_name() + "." + test.name()};
    std::vector<std::string> environment = variables;
    for (char** variable = environ; *variable != nullptr; ++variable)
        if (!std::string_view(*variable).starts_with("GTEST_")) environment.emplace_back(*variable);
    auto pointers = [](std::vector<std::string>& texts) {
        std::vector<char*> result;
        for (std::string& text : texts) result.push_back(text.data());
        result.push_back(nullptr);
        return result;
    };
    std::vector<char*> argv = pointers(arguments), envp = pointers(environment);
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = -1;
    const int started = ::posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
    ::posix_spawn_file_actions_destroy(&actions);
    int status = -1;
    if (started == 0) ::waitpid(child, &status, 0);
    return status;
}

// The program's road: a process's first named Create removes the named events of ended holders.
// Each of the program's processes is started afresh (none is a forked copy of one that has made
// its first named event already), and so is the process that shows it here: this test program,
// started again, in which this test plays that process. Its holder, a child that ends without
// letting go, ends right before it. Any other process's first named Create removes the abandoned
// event too (tests beside this one start programs): a round in which it went before the fresh
// process looked proves nothing and is tried again.
constexpr char kVerdictFileVariable[] = "KV_TEST_ABANDONED_EVENT_VERDICT";
constexpr char kRemovedByAnother[] = "removed by another";

TEST(NamedEvent, AProcesssFirstNamedCreateRemovesThoseOfEndedHolders) {
    if (const char* verdictFile = std::getenv(kVerdictFileVariable)) {
        const std::string abandoned = UniqueName("Verlassen");
        TChildProcess holder([&](TChildProcess& self) {
            TSQLiteEvent event(true, false, abandoned);
            self.Say('r');
            ::_exit(0);  // without letting go
            return true;
        });
        ASSERT_EQ(holder.Said(), 'r');
        ASSERT_TRUE(holder.EndedWell());
        const bool before = SharedMemoryLeft(NamedEventFile(abandoned));
        TSQLiteEvent event(true, false, UniqueName("Neu"));
        const bool after = SharedMemoryLeft(NamedEventFile(abandoned));
        test::WriteWholeFile(verdictFile, !before ? kRemovedByAnother : after ? "left" : "gone");
        return;
    }
    test::TTempDir folder;
    const std::string verdictFile = (folder / "verdict").string();
    std::string verdict = kRemovedByAnother;
    for (int round = 0; round < 100 && verdict == kRemovedByAnother; ++round) {
        const int status = RunThisTestAfresh({std::string(kVerdictFileVariable) + "=" + verdictFile});
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        verdict = test::ReadWholeFile(verdictFile);
    }
    EXPECT_EQ(verdict, "gone") << "the ended holder's event is still there";
}

// The named event that resets itself, opened by a process of the test without being set.
TEventHandle OpenedEvent(const std::string& name) {
    return TSharedEventObject::Open(NamedEventFile(name));
}

// How a process holds the named event when it is killed.
enum class TCaught { InAWait, InAWaitForAll, HoldingItsLock, SettingIt };

// In a child: holds the named event as caught says, having said 'r', until it is killed.
bool HoldUntilKilled(TChildProcess& self, const std::string& name, TCaught caught) {
    TSQLiteEvent event(OpenedEvent(name));
    TSQLiteEvent never(true, false, "");
    never.ResetEvent();
    TSQLiteEvent* none = nullptr;
    switch (caught) {
        case TCaught::InAWait:
            self.Say('r');
            event.WaitFor(TSQLiteEvent::INFINITE);
            break;
        case TCaught::InAWaitForAll:
            self.Say('r');
            TSQLiteEvent::WaitForMultiple({&event, &never}, TSQLiteEvent::INFINITE, true, none);
            break;
        case TCaught::HoldingItsLock:
            if (!event.Handle()->Lock()) return false;
            self.Say('r');
            ::pause();
            break;
        case TCaught::SettingIt:
            self.Say('r');
            for (;;) {
                event.SetEvent();
                event.ResetEvent();
            }
    }
    return false;
}

// In a child: waits for the named event without setting it first; says 'r' before and 's' after.
bool WaitOnceForIt(TChildProcess& self, const std::string& name) {
    TSQLiteEvent event(OpenedEvent(name));
    self.Say('r');
    if (event.WaitFor(TSQLiteEvent::INFINITE) != wrSignaled) return false;
    self.Say('s');
    return true;
}

// A process killed at any moment, waiting for the event, waiting for it and another one, holding
// its lock, or setting it, leaves nothing behind that holds up the others: a waiter of another
// process, one already waiting or one that comes after, gets through when a third process creates
// and sets the event, and this process sets and takes it, round after round.
TEST(NamedEvent, AProcessKilledAtAnyMomentLeavesTheEventWorkingForTheOthers) {
    struct TCase {
        const char* name;
        TCaught caught;
        bool waitsOnALock;  // it is caught once the system shows it blocked
        bool othersWaitMeanwhile;  // another waiter may be waiting already when it is killed
    } const cases[] = {
        {"in a wait", TCaught::InAWait, true, true},
        {"in a wait for all", TCaught::InAWaitForAll, true, true},
        {"holding its lock", TCaught::HoldingItsLock, false, true},
        {"setting it", TCaught::SettingIt, false, false},
    };
    constexpr int kRounds = 20;
    for (const TCase& c : cases) {
        const std::string name = UniqueName("Getötet");
        TSQLiteEvent event(false, false, name);
        for (int round = 0; round < kRounds; ++round) {
            SCOPED_TRACE(std::string(c.name) + ", round " + std::to_string(round));
            event.ResetEvent();
            std::optional<TChildProcess> waiter;
            auto startWaiter = [&] {
                waiter.emplace([&](TChildProcess& self) { return WaitOnceForIt(self, name); });
            };
            // Waits until the system shows the process blocked on a lock or a wait (a futex).
            auto blocked = [](const TChildProcess& process) {
                test::TThreadActivity activity = test::TThreadActivity::Running;
                test::WaitUntil([&] {
                    activity = test::ProcessActivity(process.Pid());
                    return activity == test::TThreadActivity::WaitingOnLock ||
                           activity == test::TThreadActivity::Ended;
                });
                return activity == test::TThreadActivity::WaitingOnLock;
            };
            {
                TChildProcess killed(
                    [&](TChildProcess& self) { return HoldUntilKilled(self, name, c.caught); });
                ASSERT_EQ(killed.Said(), 'r');
                if (c.waitsOnALock) {
                    ASSERT_TRUE(blocked(killed)) << "it waits";
                }
                if (c.othersWaitMeanwhile && round % 2 == 0) {
                    startWaiter();
                    ASSERT_TRUE(blocked(*waiter)) << "the other waiter waits";
                }
                killed.Kill();
            }
            event.ResetEvent();
            if (!waiter) startWaiter();
            ASSERT_EQ(waiter->Said(), 'r');
            ASSERT_TRUE(blocked(*waiter)) << "the other waiter waits";

            TChildProcess setter([&](TChildProcess&) {
                TSQLiteEvent created(false, false, name);
                created.ResetEvent();
                created.SetEvent();
                return true;
            });
            EXPECT_TRUE(setter.EndedWell());
            ASSERT_EQ(waiter->Said(), 's') << "the waiter got through";
            EXPECT_TRUE(waiter->EndedWell());

            event.SetEvent();
            EXPECT_EQ(event.WaitFor(0), wrSignaled);
            EXPECT_FALSE(event.IsSignaled()) << "it still resets itself";
        }
    }
}

// Where /dev/shm cannot be written, an event without a name (every connection's) works as ever, and
// a named one says in German which event cannot be made and why.
TEST(NamedEvent, WhereSharedMemoryCannotBeWrittenOnlyANamedEventIsRefusedInGerman) {
    const std::string name = UniqueName("Gesperrt");
    test::TTempDir folder;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::string outcome = test::EnterReadOnlySharedMemory();
        if (!outcome.empty()) {
            outcome = "SKIP: " + outcome;
        } else {
            TSQLiteEvent connections;
            connections.ResetEvent();
            std::thread setter([&] { connections.SetEvent(); });
            const bool handedOver = connections.WaitFor(TSQLiteEvent::INFINITE) == wrSignaled;
            setter.join();
            const bool works = handedOver && connections.Name().starts_with("SQLiteEvent");
            outcome = std::string(works ? "works" : "fails") + "\n" +
                      CreateSays([&] { TSQLiteEvent named(false, false, name); }) + "\n" +
                      CreateSays([&] { TSQLiteEvent::CreateGlobalEvent(name); });
        }
        test::WriteWholeFile(folder / "outcome", outcome);
        ::_exit(0);
    }
    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const std::string outcome = test::ReadWholeFile(folder / "outcome");
    if (outcome.starts_with("SKIP: ")) GTEST_SKIP() << outcome;
    EXPECT_EQ(outcome, "works\n"
                       "Das Ereignis „Local\\" + name + "“ kann nicht angelegt werden: Der Ordner /dev/shm ist "
                       "schreibgeschützt.\n"
                       "Das Ereignis „" + GlobalName(name) + "“ kann nicht angelegt werden: Der Ordner /dev/shm ist "
                       "schreibgeschützt.");
}

}  // namespace
}  // namespace kv::db
