// Tests of starting the updater program and reading its version.
#include "oauth_net/update/online_update_helper.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <thread>

#include "base/event_loop.h"
#include "base/message_box.h"
#include "tests/support/environment.h"
#include "tests/support/temp_dir.h"

// Runs the update helper against a fake updater script copied into a temporary folder. The fixture
// replaces the message box and the launcher, so texts and window states land in vectors the tests
// can check, while environment variables steer the script and name the report it writes. The
// version scan is tested on its own, without a process.
extern char** environ;

namespace kv::net {
namespace {

namespace fs = std::filesystem;

TEST(UpdaterVersion, IsComparedNumberByNumber) {
    const std::pair<const char*, bool> cases[] = {
        {"Kestrun 3.30.0.92", true}, {"3.30.0.91", false}, {"3.4.0.0", false},
        {"10.0.0.0", true},          {"3.31.0.0", true},   {"keine Version", false},
    };
    for (const auto& [text, sufficient] : cases) {
        const auto version = ParseUpdaterVersion(text);
        EXPECT_EQ(version && UpdaterVersionSufficient(*version), sufficient) << text;
    }
    // Another program's answer of any length is read by a plain scan: the first version in it counts.
    const std::string longAnswer = std::string(1000000, '7') + " 3.30.0.92 " + std::string(1000000, '.');
    // No start within the sevens matches: after at most nine digits comes another 7 or the space,
    // not a dot.
    EXPECT_EQ(ParseUpdaterVersion(longAnswer), (TUpdaterVersion{3, 30, 0, 92}));
    EXPECT_EQ(ParseUpdaterVersion("3.30.0."), std::nullopt);
}

class OnlineUpdate : public ::testing::Test {
protected:
    // FEnv is built from the paths of FRuntime and FUpdaterDir, so both folders must stay declared
    // before it.
    OnlineUpdate()
        : FEnv({{"XDG_RUNTIME_DIR", FRuntime.Path().string()},
                {"FAKE_UPDATER_REPORT", (FUpdaterDir / "report.json").string()},
                {"FAKE_UPDATER_VERSION", std::nullopt},
                {"FAKE_UPDATER_HANG", std::nullopt},
                {"FAKE_UPDATER_EXIT", std::nullopt}}) {
        // Answers OK at once, so no test waits for a user.
        kv::base::SetMsgBoxPresenter([this](const kv::base::TMsgBoxRequest& request) {
            Boxes.push_back(request.PlainText);
            return kv::base::idOK;
        });
        // Starts the script without pkexec, so no authorization is asked for, and keeps the
        // launcher's contract of -1 with errno set.
        SetUpdaterLauncher([](const std::string& program, const std::vector<std::string>& arguments) {
            std::vector<char*> argv{const_cast<char*>(program.c_str())};
            for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            pid_t process = -1;
            const int error = posix_spawn(&process, program.c_str(), nullptr, nullptr, argv.data(), environ);
            if (error != 0) errno = error;
            return error == 0 ? process : -1;
        });
        Helper.UpdaterFolder = FUpdaterDir.Path().string();
        Helper.DataPath = "/home/anna/Kalvora";
        Helper.EnableMainForm = [this](bool enabled) { FormStates.push_back(enabled); };
    }
    // Both hooks outlive the fixture, and the presenter captures this, so they must be reset
    // before Boxes goes away.
    ~OnlineUpdate() override {
        SetUpdaterLauncher({});
        kv::base::SetMsgBoxPresenter({});
    }
    // Call it once per test: copy_file throws when the target already exists. The mode is set
    // because UpdaterInstalled demands an executable file.
    void InstallUpdater() {
        const fs::path target = FUpdaterDir / UpdaterFileName;
        fs::copy_file(std::string(KV_SOURCE_DIR) + "/oauth_net/update/testdata/fake_updater.py", target);
        chmod(target.c_str(), 0755);
    }

    kv::test::TTempDir FRuntime, FUpdaterDir;
    kv::test::TScopedEnvironment FEnv;
    TOnlineUpdateHelper Helper;
    std::vector<std::string> Boxes;
    std::vector<bool> FormStates;
};

TEST_F(OnlineUpdate, WithoutUpdaterTheUserIsToldAndNothingRuns) {
    EXPECT_FALSE(Helper.DoOnlineUpdate());
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_NE(Boxes[0].find("kein Aktualisierungsprogramm"), std::string::npos);
    // The run ended before the window was disabled, so no state was recorded.
    EXPECT_TRUE(FormStates.empty());
}

TEST_F(OnlineUpdate, ServesTheUpdaterItsConfigurationAndTakesItsResult) {
    InstallUpdater();
    ASSERT_TRUE(Helper.DoOnlineUpdate()) << (Boxes.empty() ? "" : Boxes[0]);
    EXPECT_TRUE(Boxes.empty());
    EXPECT_EQ(FormStates, (std::vector<bool>{false, true}));
    EXPECT_TRUE(Helper.MustRestart);
    EXPECT_TRUE(Helper.UpdateSuccDone);
    EXPECT_EQ(Helper.LastUpdate, 46000.25);

    const auto report = nlohmann::json::parse(kv::test::ReadWholeFile(FUpdaterDir / "report.json"));
    EXPECT_EQ(report["command"], 256);
    EXPECT_EQ(report["replyLength"], 4097);
    const auto fields = report["fields"];
    EXPECT_EQ(fields[0], "Deutsch");
    // Helper was built without a name, so the product name takes its place.
    EXPECT_EQ(fields[2], "Kalvora");
    EXPECT_EQ(fields[3], "/home/anna/Kalvora");
    EXPECT_EQ(fields[8], "Kalvora");
    EXPECT_EQ(fields[9], "Kalvora 1.21");
    // DataPath is set without a trailing slash; the helper adds it.
    EXPECT_EQ(fields[11], "/home/anna/Kalvora/ignore.dat");
    EXPECT_EQ(report["proxyPort"], 8080);
    EXPECT_FALSE(report["startStillAnswers"]);  // the start channel stopped after the first request
}

TEST_F(OnlineUpdate, RefusesAnOldUpdaterAndReportsFailedStarts) {
    InstallUpdater();
    {
        kv::test::TScopedEnvironment old({{"FAKE_UPDATER_VERSION", std::string("3.4.0.0")}});
        EXPECT_FALSE(Helper.DoOnlineUpdate());
        EXPECT_EQ(Boxes.back(), "File Kestrun.exe is too old, reinstall application to fix this error.");
    }
    {
        // the elevation was refused: pkexec's status, and no result from the updater
        kv::test::TScopedEnvironment refused({{"FAKE_UPDATER_EXIT", std::string("126")}});
        // A shell exiting with 126 plays pkexec here. The real script still answers the version
        // question, so the run gets as far as the launch.
        SetUpdaterLauncher([](const std::string&, const std::vector<std::string>&) {
            pid_t process = -1;
            char sh[] = "/bin/sh", c[] = "-c", script[] = "exit 126";
            char* argv[] = {sh, c, script, nullptr};
            posix_spawn(&process, "/bin/sh", nullptr, nullptr, argv, environ);
            return process;
        });
        EXPECT_FALSE(Helper.DoOnlineUpdate());
        EXPECT_EQ(Boxes.back(), "Fehler beim Ausführen: Die Berechtigung zum Aktualisieren wurde nicht erteilt.");
    }
    SetUpdaterLauncher([](const std::string&, const std::vector<std::string>&) {
        // DoOnlineUpdate builds its message from errno, so the fake launcher has to set it.
        errno = EACCES;
        return pid_t{-1};
    });
    // Drops the false and true left by the refused run above, so only this run's states are
    // compared.
    FormStates.clear();
    EXPECT_FALSE(Helper.DoOnlineUpdate());
    EXPECT_EQ(Boxes.back(), "Fehler beim Ausführen: Permission denied");
    EXPECT_EQ(FormStates, (std::vector<bool>{false, true}));  // the window takes input again
}

// An updater that never tells its version is ended after a while and reads as one of unknown
// version; the program's own work goes on meanwhile (what another thread hands the main thread runs).
TEST_F(OnlineUpdate, AnUpdaterThatHangsIsEndedAndTheProgramAnswersMeanwhile) {
    InstallUpdater();
    const fs::path pidFile = FUpdaterDir / "hanging.pid";
    kv::test::TScopedEnvironment hangs({{"FAKE_UPDATER_HANG", pidFile.string()}});
    std::atomic<bool> answered{false};
    // Waits until the script has written its process id, so the work is handed over while the
    // version question is pending. It runs only if the main thread keeps serving its loop.
    std::thread page([&] {
        while (!fs::exists(pidFile)) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        kv::base::EventLoop().RunOnMainThread([&] { answered = true; });
    });
    // Returns once the ten-second limit for the version has passed; the missing answer then leads
    // to the same box as an old version.
    EXPECT_FALSE(Helper.DoOnlineUpdate());
    page.join();
    EXPECT_TRUE(answered) << "the main thread served the work handed to it during the wait";
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0], "File Kestrun.exe is too old, reinstall application to fix this error.");
    const pid_t updater = std::stoi(kv::test::ReadWholeFile(pidFile));
    // Signal 0 only asks whether the process exists. An ended but uncollected child would still
    // exist, so this also shows that it was waited for.
    EXPECT_NE(::kill(updater, 0), 0) << "the hanging updater was ended";
    EXPECT_TRUE(FormStates.empty());
}

}  // namespace
}  // namespace kv::net
