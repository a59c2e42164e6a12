// Tests of opening documents and addresses with the user's programs, checked first, and waiting for programs.
#include "base/shell_execute.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "base/manual_event_loop.h"
#include "tests/support/temp_dir.h"

namespace kv::base {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// A program that writes its arguments, one a line, to <its path>.log: stands in for the desktop's
// opener and browser, so no test starts a real browser or reaches an outside address.
fs::path WriteRecorder(const fs::path& path) {
    // The log is written under a temporary name and then renamed, so whoever sees the .log file
    // finds it complete. The quoted "$@" keeps an argument with blanks on one line.
    test::WriteWholeFile(path, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.log.tmp\"\nmv \"$0.log.tmp\" \"$0.log\"\n");
    ::chmod(path.c_str(), 0755);
    return path;
}

// What the recorder at path was started with, once it has run; empty after ten seconds.
std::string RecordedArguments(const fs::path& recorder) {
    fs::path log = recorder.string() + ".log";
    // Up to 1000 steps of 10 ms, because the recorder runs as a process of its own and may finish
    // after the call that started it has returned.
    for (int i = 0; i < 1000 && !fs::exists(log); ++i) std::this_thread::sleep_for(10ms);
    return fs::exists(log) ? test::ReadWholeFile(log) : std::string();
}

// Ends the programs this test process left running, so they do not outlive the test.
void EndOwnChildren() {
    std::error_code error;
    for (fs::directory_iterator it("/proc", error), end; !error && it != end; it.increment(error)) {
        std::string name = it->path().filename();
        // In /proc the entries named with digits alone are processes; the others are skipped.
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        // Processes come and go meanwhile: read with plain calls that report instead of throwing.
        int file = ::open((it->path() / "stat").c_str(), O_RDONLY);
        // The process may have ended since the directory was listed.
        if (file < 0) continue;
        char buffer[512];
        ssize_t got = ::read(file, buffer, sizeof buffer - 1);
        ::close(file);
        if (got <= 0) continue;
        std::string stat(buffer, static_cast<std::size_t>(got));
        // The program's name stands in parentheses and may itself hold blanks or a ")", so the
        // fields are counted from the last ")". In "812 (a) b) S 40", what follows it is " S 40":
        // state S, parent 40.
        std::size_t close = stat.rfind(')');
        if (close == std::string::npos) continue;
        int parent = 0;
        char state = 0;
        if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &parent) == 2 && parent == ::getpid())
            ::kill(std::stoi(name), SIGTERM);
    }
}

// Gives each test a hand-driven event loop with the test's thread as its main thread, a temporary
// folder, and a recorder in place of the desktop's opener. Loop and opener are registered
// process-wide, so the destructor takes both back.
class ShellExecute : public ::testing::Test {
protected:
    ShellExecute() {
        Loop.SetMainThread(std::this_thread::get_id());
        SetEventLoop(&Loop);
        // Assigned in the body, when Dir already exists; the recorder and its log then go into
        // that folder.
        Opener = WriteRecorder(Dir / "opener");
        SetDocumentOpener(Opener.string());
    }
    ~ShellExecute() override {
        SetDocumentOpener("xdg-open");
        // The destructor's body runs before the members are destroyed, so the registered pointer
        // is gone before Loop is.
        SetEventLoop(nullptr);
    }

    TManualEventLoop Loop;
    test::TTempDir Dir;
    fs::path Opener;
};

TEST_F(ShellExecute, TargetsReachTheOpenerOnlyWhenSafe) {
    // The name holds a blank, a semicolon and a command substitution: a shell on the way to the
    // opener would split or expand it.
    test::WriteWholeFile(Dir / "Rechnung 1; $(id).pdf", "%PDF");
    // The relative names among the cases are looked up in the temporary folder. The expected
    // argument for the existing file is its full path, so the opener does not depend on the
    // working directory.
    ASSERT_EQ(::chdir(Dir.Path().c_str()), 0);
    struct {
        std::string Target;
        bool Opens;
        std::string Passed;
    } cases[] = {
        {"https://example.org/a?b=c&d", true, "https://example.org/a?b=c&d"},
        {"HTTP://example.org", true, "HTTP://example.org"},
        {"mailto:info@example.org", true, "mailto:info@example.org"},
        {"Rechnung 1; $(id).pdf", true, (Dir / "Rechnung 1; $(id).pdf").string()},
        {"javascript:alert(1)", false, ""},
        {"file:///etc/passwd", false, ""},
        {"smb://server/share", false, ""},
        {"--help", false, ""},
        {"missing.pdf", false, ""},
        {"", false, ""},
    };
    for (const auto& c : cases) {
        // Without this, RecordedArguments would find the log of the case before and return at once
        // with the old target.
        fs::remove(Opener.string() + ".log");
        EXPECT_EQ(OpenDocument(c.Target), c.Opens) << c.Target;
        // Refused targets are checked by the return value alone; waiting for a log that does not
        // come would cost ten seconds a case.
        if (c.Opens) {
            EXPECT_EQ(RecordedArguments(Opener), c.Passed + "\n") << c.Target;
        }
    }
}

// The target here is an executable script, so a mix-up of opening and starting would show: the
// script would write its own log beside itself.
TEST_F(ShellExecute, OpenDocumentNeverRunsTheTargetAsAProgram) {
    fs::path program = WriteRecorder(Dir / "program");
    EXPECT_TRUE(OpenDocument(program.string()));
    EXPECT_EQ(RecordedArguments(Opener), program.string() + "\n");
    EXPECT_FALSE(fs::exists(program.string() + ".log"));
}

// Touch creates one file per argument in its working folder, so the file names show which
// arguments arrived and where the program ran.
TEST_F(ShellExecute, ProgramsGetTheirArgumentsVerbatimInTheirFolder) {
    // If a shell parsed this text, the part after the semicolon would run as a second command and
    // create "injected".
    const std::string odd = "a b; touch injected '\"$(id)";
    EXPECT_TRUE(ShellExecuteAndWait("touch", {odd, "second"}, Dir.Path().string()));
    EXPECT_TRUE(fs::exists(Dir / odd));
    EXPECT_TRUE(fs::exists(Dir / "second"));
    EXPECT_FALSE(fs::exists(Dir / "injected"));
}

// Covers a bare name and a full path that both lead to no program, and each of the three ways to
// start one.
TEST_F(ShellExecute, AMissingProgramFailsAtOnce) {
    EXPECT_FALSE(ShellExecuteAndWait("kv-no-such-program", {}));
    EXPECT_FALSE(ShellExecuteAndWait((Dir / "none").string(), {}));
    EXPECT_FALSE(ShellExecuteFile("kv-no-such-program"));
    pid_t process = 0;
    EXPECT_FALSE(ShellExecuteProcess("kv-no-such-program", {}, {}, process));
}

// The work is posted after 200 ms while the program runs for a second, so it falls into the wait.
TEST_F(ShellExecute, TheWaitKeepsTheMessageLoopRunningUntilTheProgramEnds) {
    std::atomic<bool> served{false};
    std::thread poster([&] {
        std::this_thread::sleep_for(200ms);
        Loop.RunOnMainThread([&] { served = true; });
    });
    EXPECT_TRUE(ShellExecuteAndWait("sleep", {"1"}));
    // Joined before served is read and goes out of scope, since the thread's lambdas refer to it;
    // destroying a thread that was not joined would also end the test program.
    poster.join();
    EXPECT_TRUE(served) << "work posted during the wait ran on the main thread";
}

// The order matters: the abort comes first, the time-out second, and the end of the application
// last, because it would cut any later wait short too.
TEST_F(ShellExecute, AbortTimeOutAndApplicationEndCutTheWaitShort) {
    // Each wait would last a minute; the test finishing at all shows that the wait ended early.
    std::thread aborter([&] {
        std::this_thread::sleep_for(200ms);
        Loop.RunOnMainThread([] { AbortShellExecuteWait(); });
    });
    EXPECT_TRUE(ShellExecuteAndWait("sleep", {"60"}));
    aborter.join();
    WaitProcessingMessages(60000);  // the abort is still set: one pass only

    // Starting this wait clears the abort left from above, so it is the limit of 300 ms that ends
    // it.
    EXPECT_TRUE(ShellExecuteAndWait("sleep", {"60"}, {}, 300));

    Loop.Terminate();
    EXPECT_TRUE(ShellExecuteAndWait("sleep", {"60"}));
    // No abort is set any more at this point; the ended application alone makes this return early.
    WaitProcessingMessages(60000);

    // The three waits ended before their programs did, so up to three sleeps of a minute are still
    // running.
    EndOwnChildren();
}

TEST_F(ShellExecute, TheAssociatedProgramGetsTheTargetAsItsFirstArgument) {
    fs::path browser = WriteRecorder(Dir / "browser");
    // The XDG variables set below point to these folders and, for the system-wide places, to a
    // folder that does not exist, so the associations of the machine running the test play no
    // part.
    fs::create_directories(Dir / "config");
    fs::create_directories(Dir / "data/applications");
    test::WriteWholeFile(Dir / "config/mimeapps.list",
                         "[Default Applications]\nx-scheme-handler/https=kvtest-browser.desktop\n");
    // The Exec line carries an option and the %u placeholder. The checks expect the bare program
    // path from it and the target as the one argument, without --new-window.
    test::WriteWholeFile(Dir / "data/applications/kvtest-browser.desktop",
                         "[Desktop Entry]\nType=Application\nName=Test\nExec=" + browser.string() +
                             " --new-window %u\n");
    ::setenv("XDG_CONFIG_HOME", (Dir / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (Dir / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_DIRS", (Dir / "none").c_str(), 1);
    ::setenv("XDG_DATA_DIRS", (Dir / "none").c_str(), 1);

    EXPECT_EQ(GetAssociatedProgram("https://example.org"), browser.string());
    EXPECT_EQ(GetAssociatedProgram(""), "");
    EXPECT_TRUE(OpenDocument("https://example.org/x", true));
    EXPECT_EQ(RecordedArguments(browser), "https://example.org/x\n");

    // The list above names a handler for https alone, so ftp has no program, and http below falls
    // back to the opener.
    EXPECT_EQ(GetAssociatedProgram("ftp://example.org"), "");
    EXPECT_TRUE(OpenDocument("http://example.org/y", true)) << "without an association the opener takes it";
    EXPECT_EQ(RecordedArguments(Opener), "http://example.org/y\n");
}

}  // namespace
}  // namespace kv::base
