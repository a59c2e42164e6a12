// Tests of one running program per user: the lock and the hand-over of a second start's files.
#include "host/instance/single_instance.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "base/event_loop.h"
#include "base/utf8.h"
#include "host/instance/install_switches.h"
#include "host/instance/kalvora_dde_server.h"
#include "platform/ipc/local_message_socket.h"
#include "tests/support/environment.h"
#include "tests/support/lock_waiters.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_limit.h"

namespace kv::host {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The main window as the hand-over sees it, recording what it was asked.
class TRecordingHost : public IKalvoraDDEHost {
public:
    std::string CurrentProjectFileName() const override { return Project; }
    bool MayDiscardChanges(const std::string&) override { return !Unsaved; }
    bool OpenProject(const std::string& fileName) override {
        Journal.push_back("open " + fileName);
        if (fileName.find("kaputt") != std::string::npos) return false;
        Project = fileName;
        return true;
    }
    void BringToFront() override { ++Raised; }
    void CloseMainWindow() override { Journal.push_back("close"); }

    std::string Project = "/home/anna/Firma.kv";
    bool Unsaved = false;
    int Raised = 0;
    std::vector<std::string> Journal;
};

class HandOver : public ::testing::Test {
protected:
    HandOver() : FEnv({{"XDG_RUNTIME_DIR", FDir.Path().string()}}) {}
    // Runs work on another thread while this one serves the server's calls, as the program's main
    // thread does.
    template <class TWork>
    auto WhileServing(TWork work) {
        std::atomic<bool> done = false;
        decltype(work()) result{};
        std::thread second([&] {
            result = work();
            done = true;
        });
        while (!done) kv::base::EventLoop().ProcessMessages();
        second.join();
        return result;
    }
    // The hand-over of a second start while the running instance holds the lock.
    THandOverResult HandOverAsSecond(const std::vector<std::string>& files, THandOverPatience patience = {}) {
        TSingleInstanceLock second;
        EXPECT_FALSE(second.IsFirstInstance());
        return WhileServing([&] { return HandOverToRunningInstance(files, second, patience); });
    }
    // Polls until done holds; false when it did not within the wait limit.
    static bool WaitUntil(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + kv::test::WaitLimit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(10ms);
        }
        return true;
    }
    static std::string Utf16(const std::string& text) {
        const std::u16string wide = kv::base::UTF8ToUTF16(text) + u'\0';
        return std::string(reinterpret_cast<const char*>(wide.data()), wide.size() * 2);
    }
    kv::test::TTempDir FDir;
    kv::test::TScopedEnvironment FEnv;
    TRecordingHost FHost;
    // The running instance's lock.
    std::unique_ptr<TSingleInstanceLock> FRunning = std::make_unique<TSingleInstanceLock>();
};

TEST_F(HandOver, ASecondInstanceHandsItsFilesOverInOrder) {
    kv::base::EventLoop().ProcessMessages();  // this thread is the main thread
    TKalvoraDDEServer server(FHost);
    ASSERT_TRUE(server.Active());
    const std::string longName = "/home/anna/" + std::string(300, 'x') + "/Müller.kv";
    EXPECT_EQ(HandOverAsSecond({"/home/anna/a.kv", longName}), THandOverResult::Delivered);
    EXPECT_EQ(FHost.Journal, (std::vector<std::string>{"open /home/anna/a.kv", "open " + longName}));
    EXPECT_EQ(FHost.Project, longName);  // whole, not cut at 261 characters
    EXPECT_GE(FHost.Raised, 3);

    // no files: the running instance only comes to the front
    FHost.Journal.clear();
    const int raisedBefore = FHost.Raised;
    EXPECT_EQ(HandOverAsSecond({}), THandOverResult::Delivered);
    EXPECT_TRUE(FHost.Journal.empty());
    EXPECT_EQ(FHost.Raised, raisedBefore + 1);
}

TEST_F(HandOver, PokesAnswerAsTheRunningWindowDecides) {
    kv::base::EventLoop().ProcessMessages();
    TKalvoraDDEServer server(FHost);
    auto poke = [&](const char* item, std::uint16_t format, const std::string& data) {
        return WhileServing([&] {
            auto client = kv::platform::TDdeClient::Connect(KalvoraDDEService, KalvoraDDETopic);
            return client ? client->Poke(item, format, data) : 4711u;
        });
    };
    // the open project, named exactly: to the front, nothing opened; another letter case is another file
    EXPECT_EQ(poke(KalvoraDDEItemOpenFile, kv::platform::CF_UNICODETEXT, Utf16("/home/anna/Firma.kv")), kv::platform::DDE_FACK);
    EXPECT_TRUE(FHost.Journal.empty());
    EXPECT_EQ(poke(KalvoraDDEItemOpenFile, kv::platform::CF_UNICODETEXT, Utf16("/home/anna/FIRMA.kv")), kv::platform::DDE_FACK);
    EXPECT_EQ(FHost.Journal.back(), "open /home/anna/FIRMA.kv");
    // 8-bit text is taken like UTF-16
    EXPECT_EQ(poke(KalvoraDDEItemOpenFile, kv::platform::CF_TEXT, std::string("/home/anna/M\xfcller.kv\0", 21)), kv::platform::DDE_FACK);
    EXPECT_EQ(FHost.Journal.back(), "open /home/anna/Müller.kv");
    // a file that cannot be opened, and unsaved changes that may not be dropped: refused
    EXPECT_EQ(poke(KalvoraDDEItemOpenFile, kv::platform::CF_UNICODETEXT, Utf16("/home/anna/kaputt.kv")), 0u);
    FHost.Unsaved = true;
    EXPECT_EQ(poke(KalvoraDDEItemOpenFile, kv::platform::CF_UNICODETEXT, Utf16("/home/anna/b.kv")), 0u);
    EXPECT_EQ(FHost.Journal.back(), "open /home/anna/kaputt.kv");
    // other formats and items
    EXPECT_EQ(poke(KalvoraDDEItemOpenFile, 7, "x"), 0u);
    EXPECT_EQ(poke("Unbekannt", kv::platform::CF_TEXT, "x"), 0u);
    EXPECT_EQ(poke(KalvoraDDEItemCloseApplication, kv::platform::CF_TEXT, std::string(1, '\0')), kv::platform::DDE_FACK);
    EXPECT_EQ(FHost.Journal.back(), "close");
}

// The running instance's own text for the hand-over's two items: both answer it in either format,
// whole, and only the item a conversation advises tells it so.
TEST_F(HandOver, SendDataGivesBothItemsTheTextAndAdvisesWhereAnAdviseLoopRuns) {
    kv::base::EventLoop().ProcessMessages();
    TKalvoraDDEServer server(FHost);
    ASSERT_TRUE(server.Active());
    auto client = WhileServing([] {
        auto connected = kv::platform::TDdeClient::Connect(KalvoraDDEService, KalvoraDDETopic);
        if (connected && !connected->AdviseStart(KalvoraDDEItemOpenFile, kv::platform::CF_UNICODETEXT)) connected.reset();
        return connected;
    });
    ASSERT_NE(client, nullptr);
    const std::string path = "/home/anna/" + std::string(300, 'x') + "/M";
    server.SendData(path + "üller.kv");

    struct TAnswer {
        const char* Item;
        std::uint16_t Format;
        std::string Expected;
    } answers[] = {
        {KalvoraDDEItemOpenFile, kv::platform::CF_UNICODETEXT, Utf16(path + "üller.kv")},
        {KalvoraDDEItemOpenFile, kv::platform::CF_TEXT, path + "\xfcller.kv" + std::string(1, '\0')},
        {KalvoraDDEItemCloseApplication, kv::platform::CF_UNICODETEXT, Utf16(path + "üller.kv")},
        {KalvoraDDEItemCloseApplication, kv::platform::CF_TEXT, path + "\xfcller.kv" + std::string(1, '\0')},
        {KalvoraDDEItemRestore, kv::platform::CF_UNICODETEXT, Utf16("")},
    };
    for (const TAnswer& answer : answers) {
        const auto data = WhileServing([&] { return client->Request(answer.Item, answer.Format); });
        EXPECT_EQ(data.value_or("none"), answer.Expected) << answer.Item << " " << answer.Format;
    }
    // The advise came before the first answer; the item without an advise loop got none.
    EXPECT_EQ(client->TakeAdvisedItems(), std::vector<std::string>{KalvoraDDEItemOpenFile});
    EXPECT_TRUE(FHost.Journal.empty()) << "the text opened or closed something: " << FHost.Journal.front();
}

TEST_F(HandOver, AStartOfAnotherUserIsRefused) {
    kv::base::EventLoop().ProcessMessages();
    TKalvoraDDEServer server(FHost);
    // As if this process ran as someone else: the server accepts only that other id.
    kv::platform::SetAcceptedPeerUids(std::vector<uid_t>{geteuid() + 4711});
    const THandOverResult handOver = HandOverAsSecond({"/home/anna/a.kv"}, THandOverPatience{3, 10});
    kv::platform::SetAcceptedPeerUids(std::nullopt);
    EXPECT_EQ(handOver, THandOverResult::Failed);
    EXPECT_TRUE(FHost.Journal.empty());
    EXPECT_EQ(FHost.Raised, 0);
}

// The lock held, but nobody answers: the second start gives up after its attempts, and a start that
// gave up keeps no part of the lock once the running instance has gone.
TEST_F(HandOver, WithoutAnAnswerTheHandOverFailsAndLeavesTheLockToTheNextStart) {
    EXPECT_EQ(HandOverAsSecond({"/home/anna/a.kv"}, THandOverPatience{3, 10}), THandOverResult::Failed);
    FRunning.reset();
    EXPECT_TRUE(WaitUntil([] { return TSingleInstanceLock().IsFirstInstance(); }));
}

// An instance in its ending: its hand-over is gone, its lock not yet. The second start waits for
// the lock and runs as the first instance once the ending one has gone, not after its patience.
TEST_F(HandOver, ASecondStartThatMeetsAnEndingInstanceRunsOnceItHasGone) {
    TSingleInstanceLock second;
    ASSERT_FALSE(second.IsFirstInstance());
    std::atomic<bool> done = false;
    THandOverResult result = THandOverResult::Failed;
    // One attempt to reach it, then a pause that outlasts the test.
    const THandOverPatience patience{2, static_cast<int>(std::chrono::milliseconds(kv::test::WaitLimit).count())};
    std::thread start([&] {
        result = HandOverToRunningInstance({"/home/anna/a.kv"}, second, patience);
        done = true;
    });
    const fs::path lockFile = FDir / "kalvora" / "Kalvora32.lock";
    EXPECT_TRUE(WaitUntil([&] { return !kv::test::LockWaiters(lockFile).empty(); }));
    EXPECT_EQ(kv::test::LockWaiters(lockFile), std::vector<pid_t>{::getpid()});
    EXPECT_FALSE(done);
    FRunning.reset();
    start.join();
    EXPECT_EQ(result, THandOverResult::FirstInstanceEnded);
    EXPECT_TRUE(second.IsFirstInstance());
    TSingleInstanceLock third;
    EXPECT_FALSE(third.IsFirstInstance()) << "the second start holds the lock now";
}

TEST_F(HandOver, TheFirstInstanceHoldsTheLock) {
    FRunning.reset();
    TSingleInstanceLock first;
    EXPECT_TRUE(first.IsFirstInstance());
    {
        TSingleInstanceLock second;
        EXPECT_FALSE(second.IsFirstInstance());
    }
    TSingleInstanceLock third;
    EXPECT_FALSE(third.IsFirstInstance());
    EXPECT_EQ(first.Warning(), "");
}

// A runtime folder the user cannot trust: the lock is not taken, and the user is told which folder
// and why, in words that hold for each case.
TEST_F(HandOver, ARuntimeFolderThatIsNotTheUsersOwnIsNamedInTheWarning) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a folder to another user";
    const std::string consequence =
        " Kalvora startet ohne Schutz vor einem zweiten Start: ein weiterer Start öffnet ein eigenes Fenster, "
        "statt seine Projekte diesem Fenster zu übergeben.";
    FRunning.reset();
    const fs::path folder = FDir / "kalvora";
    fs::remove_all(folder);
    fs::create_directory(folder);
    ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
    {
        TSingleInstanceLock lock;
        EXPECT_TRUE(lock.IsFirstInstance());
        EXPECT_EQ(lock.Warning(), "Der Ordner " + folder.string() +
                                      " gehört dem Benutzer nobody, nicht dem Benutzer root." + consequence);
        EXPECT_FALSE(fs::exists(folder / "Kalvora32.lock"));
    }
    // The user's own folder, but open to others.
    ASSERT_EQ(::chown(folder.c_str(), 0, 0), 0);
    fs::permissions(folder, fs::perms::owner_all | fs::perms::others_exec);
    TSingleInstanceLock lock;
    EXPECT_EQ(lock.Warning(), "Der Ordner " + folder.string() + " gehört nicht allein diesem Benutzer." + consequence);
}

TEST(InstallSwitches, UnpackThroughTheLibraryBesideTheProgramAndReportFailure) {
    kv::test::TTempDir folder;
    fs::copy_file(KV_INSTALL_LIBRARY, folder / "kv_install.so");
    const std::string programFolder = folder.Path().string() + "/";
    TStartupSwitches install;
    install.InstallKVData = true;
    EXPECT_FALSE(RunInstallSwitches(install, programFolder));  // no kv.piz beside it
    const std::string zip = "cd " + folder.Path().string() +
                            " && mkdir src && echo '<p>ok</p>' > src/dashboard.html && cd src && "
                            "/usr/bin/python3 -m zipfile -c ../kv.piz dashboard.html";
    ASSERT_EQ(std::system(zip.c_str()), 0);
    EXPECT_TRUE(RunInstallSwitches(install, programFolder));
    EXPECT_TRUE(fs::exists(folder / "kv_web/dashboard.html"));
    TStartupSwitches uninstall;
    uninstall.UnInstallKVData = true;
    EXPECT_TRUE(RunInstallSwitches(uninstall, programFolder));
    EXPECT_FALSE(fs::exists(folder / "kv_web"));
}

}  // namespace
}  // namespace kv::host
