// One program per user: a second start of kv hands its project to the running one, which opens it
// and comes to the front, or only brings the running one back, or runs in its place when the running
// one is ending; "/MULTIPLE" opens a second window;
// the install-time switches unpack the real UI archive and "/QUIT" ends before any window. All with
// the built program in real processes on a virtual screen with a window manager.

#include "tests/e2e_mainwin/mainwin_fixture.h"
#include "tests/e2e_mainwin/program_session.h"
#include "tests/support/temp_dir.h"
#include "tests/support/x_session.h"

#include <gtest/gtest.h>

#include "tests/support/lock_waiters.h"

#include "base/base64.h"

#include <poll.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

namespace {

using namespace std::chrono_literals;
using namespace kv::test;
namespace fs = std::filesystem;

constexpr const char* CaptionStart = "Kalvora 1.21 [";

// A screen, the program installed with the fixture pages, and the environment of its runs.
class KvInstance : public ::testing::Test, protected TProgramOnScreen {
protected:
    TRun Start(const std::vector<std::string>& arguments, const std::string& log) {
        return StartProgram(FInstalled.Program(), arguments, FEnvironment, FDir / log);
    }
    // Starts the first instance and waits for its window.
    xcb_window_t StartFirst() {
        FFirst = Start({}, "first.txt");
        xcb_window_t window = 0;
        EXPECT_TRUE(WaitFor([&] { return (window = FScreen.FindWindow(CaptionStart)) != 0; }))
            << "still running: " << FirstRuns() << "; windows on the screen:" << ScreenTitles() << "\n"
            << ReadWholeFile(FFirst.ErrorLog);
        return window;
    }
    // Every window's caption, for a failure that finds no program window; a window of the first
    // instance's own process (a box, not its browser's window) is marked as such.
    std::string ScreenTitles() {
        std::string titles;
        for (const xcb_window_t window : FScreen.FindWindows("")) {
            titles += " \"" + FScreen.Title(window) + "\"";
            if (FFirst.Pid > 0 && FScreen.ProcessOf(window) == FFirst.Pid) titles += " (a box of the program)";
        }
        return titles;
    }
    bool FirstRuns() { return ::waitpid(FFirst.Pid, nullptr, WNOHANG) == 0; }
    // Whether one window comes to stand alone on the screen. The window manager lists the browser's
    // own window for a moment after the program window that takes it in; a box or a second window
    // stays.
    bool OneWindowOnScreen() {
        return WaitFor([&] { return FScreen.FindWindows("").size() == 1; });
    }

    // Ends the first instance as a signal to end does and stops it the moment its hand-over has gone:
    // it is held in its ending, with the lock. False when it had ended before it could be stopped.
    bool StopFirstInItsEnding() {
        const fs::path service = RuntimeFolder() / "dde" / "KalvoraDDEServer";
        EXPECT_TRUE(WaitFor([&] { return fs::exists(service); }));
        const int watch = ::inotify_init1(IN_CLOEXEC);
        ::inotify_add_watch(watch, service.parent_path().c_str(), IN_DELETE);
        ::kill(FFirst.Pid, SIGTERM);
        bool gone = false;
        pollfd event{watch, POLLIN, 0};
        while (!gone && ::poll(&event, 1, static_cast<int>(std::chrono::milliseconds(WaitLimit).count())) > 0) {
            alignas(inotify_event) char buffer[4096];
            const ssize_t size = ::read(watch, buffer, sizeof buffer);
            for (ssize_t at = 0; at < size;) {
                const auto* deleted = reinterpret_cast<const inotify_event*>(buffer + at);
                if (deleted->len > 0 && service.filename() == deleted->name) gone = true;
                at += static_cast<ssize_t>(sizeof(inotify_event) + deleted->len);
            }
        }
        if (gone) ::kill(FFirst.Pid, SIGSTOP);
        ::close(watch);
        char state = '?';
        EXPECT_TRUE(WaitFor([&] { return (state = StateOf(FFirst.Pid)) == 'T' || state == 'Z'; })) << state;
        return gone && state == 'T';
    }
    // Field 3 of /proc/<pid>/stat: 'T' stopped, 'Z' ended.
    static char StateOf(pid_t pid) {
        std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
        std::string stat;
        std::getline(in, stat);
        const std::size_t nameEnd = stat.rfind(')');
        return nameEnd == std::string::npos || nameEnd + 2 >= stat.size() ? '?' : stat[nameEnd + 2];
    }
    static pid_t ParentOf(pid_t pid) {
        std::ifstream in("/proc/" + std::to_string(pid) + "/status");
        for (std::string line; std::getline(in, line);)
            if (line.rfind("PPid:", 0) == 0) return std::stoi(line.substr(5));
        return 0;
    }

    TRun FFirst;
};

TEST_F(KvInstance, ASecondStartBringsTheFirstToTheFrontAndHandsItsProjectOver) {
    ASSERT_FALSE(FX.Display().empty());
    const xcb_window_t window = StartFirst();
    ASSERT_NE(window, 0u);
    const std::string firstCaption = FScreen.Title(window);
    // Minimised as the user does it: a minimise given the moment the window appears can cross the
    // starting program's bringing it forward, and is then given again.
    ASSERT_TRUE(WaitFor([&] {
        if (FScreen.Minimised(window)) return true;
        FScreen.Minimise(window);
        return false;
    }));

    // Without files: the minimised window comes back and is the active one; the second start ends
    // without a word.
    TRun restore = Start({}, "restore.txt");
    EXPECT_EQ(WaitForExit(restore.Pid), 1);
    EXPECT_EQ(ReadWholeFile(restore.ErrorLog), "");
    EXPECT_TRUE(WaitFor([&] { return !FScreen.Minimised(window) && FScreen.ActiveWindow() == window; }))
        << "minimised: " << FScreen.Minimised(window) << ", active: " << FScreen.Title(FScreen.ActiveWindow())
        << "\n"
        << ReadWholeFile(FFirst.ErrorLog);
    // The program window is the only window on the screen: no empty window of the program's own.
    EXPECT_EQ(FScreen.FindWindows("").size(), 1u);

    // With a project file (its name has a blank and an umlaut): the first opens it and comes to the
    // front, over a window of another program that had the focus.
    const fs::path project = FDir / "Zweite Firma Müller.kv";
    MakeProjectWithInvoice(project);
    const xcb_window_t other = FScreen.OpenOtherWindow("Notizen");
    ASSERT_TRUE(WaitFor([&] { return FScreen.ActiveWindow() == other; }));
    TRun handOver = Start({project.string()}, "handover.txt");
    EXPECT_EQ(WaitForExit(handOver.Pid), 1);
    EXPECT_EQ(ReadWholeFile(handOver.ErrorLog), "");
    const std::string caption = std::string(CaptionStart) + project.string() + "]";
    xcb_window_t opened = 0;
    EXPECT_TRUE(WaitFor([&] {
        opened = FScreen.FindWindow(caption);
        return opened != 0 && FScreen.ActiveWindow() == opened;
    })) << "active: "
        << FScreen.Title(FScreen.ActiveWindow()) << " / first was " << firstCaption;
    ASSERT_TRUE(FirstRuns()) << ReadWholeFile(FFirst.ErrorLog);
    EXPECT_EQ(FScreen.FindWindows(CaptionStart).size(), 1u);

    // The project that is open already: nothing is opened again, the window only comes to the front.
    const xcb_window_t notes = FScreen.OpenOtherWindow("Notizen 2");
    ASSERT_TRUE(WaitFor([&] { return FScreen.ActiveWindow() == notes; }));
    TRun again = Start({project.string()}, "again.txt");
    EXPECT_EQ(WaitForExit(again.Pid), 1);
    EXPECT_TRUE(WaitFor([&] { return FScreen.ActiveWindow() == opened; }));
    EXPECT_EQ(FScreen.FindWindow(caption), opened);

    FInstalled.Command("1 Quit");
    EXPECT_EQ(WaitForExit(FFirst.Pid), 0) << ReadWholeFile(FFirst.ErrorLog);
}

// A project handed over while "Anderes Projekt öffnen …" is open waits until the dialog is closed:
// the dialog stays in front of the window it belongs to, and the page is not switched under it.
TEST_F(KvInstance, AHandOverWhileADialogIsOpenWaitsUntilTheDialogIsClosed) {
    ASSERT_FALSE(FX.Display().empty());
    const xcb_window_t window = StartFirst();
    ASSERT_NE(window, 0u);
    const std::string firstCaption = FScreen.Title(window);
    FInstalled.Command("1 OpenDatabase");
    xcb_window_t dialog = 0;
    ASSERT_TRUE(WaitFor([&] { return (dialog = FScreen.FindWindow("Datenbank öffnen")) != 0; }))
        << ReadWholeFile(FFirst.ErrorLog);
    // The page of the next project must not post the command again.
    fs::remove(FInstalled.UI() / "command.txt");

    const fs::path project = FDir / "Zweite Firma.kv";
    MakeProjectWithInvoice(project);
    TRun handOver = Start({project.string()}, "handover.txt");
    // The second start ends once the first has taken the file in.
    EXPECT_EQ(WaitForExit(handOver.Pid), 1);
    EXPECT_EQ(FScreen.FindWindows(CaptionStart), std::vector<xcb_window_t>{window});
    EXPECT_EQ(FScreen.Title(window), firstCaption);
    EXPECT_TRUE(WaitFor([&] { return FScreen.ActiveWindow() == dialog; }))
        << "active: " << FScreen.Title(FScreen.ActiveWindow());

    // The user closes the dialog; the handed-over project opens and its window comes to the front.
    PressKey(FX.Display(), "Escape");
    const std::string caption = std::string(CaptionStart) + project.string() + "]";
    EXPECT_TRUE(WaitFor([&] {
        const xcb_window_t opened = FScreen.FindWindow(caption);
        return opened != 0 && FScreen.ActiveWindow() == opened;
    })) << "active: "
        << FScreen.Title(FScreen.ActiveWindow());
    EXPECT_EQ(FScreen.FindWindow("Datenbank öffnen"), 0u);
    EXPECT_EQ(FScreen.FindWindows(CaptionStart).size(), 1u);
    FInstalled.Command("2 Quit");
    EXPECT_EQ(WaitForExit(FFirst.Pid), 0) << ReadWholeFile(FFirst.ErrorLog);
}

// A window that another program destroys leaves no invisible program behind: the program ends
// through its close sequence, and the next start shows a window of its own.
TEST_F(KvInstance, AWindowDestroyedByAnotherProgramEndsTheProgram) {
    ASSERT_FALSE(FX.Display().empty());
    const xcb_window_t window = StartFirst();
    ASSERT_NE(window, 0u);
    // The user works in the window for a while; then another program destroys it.
    std::array<int, 4> previous{};
    ASSERT_TRUE(WaitFor([&] {
        const auto now = FScreen.Geometry(window);
        const bool settled = now == previous && now[2] > 0;
        previous = now;
        return settled;
    }));
    FScreen.Destroy(window);
    EXPECT_EQ(WaitForExit(FFirst.Pid), 0) << ReadWholeFile(FFirst.ErrorLog);
    EXPECT_TRUE(WaitFor([&] { return ProcessesMarked(FMarker).empty(); }));
    ASSERT_TRUE(WaitUntilNoWindow(FScreen, CaptionStart));

    ASSERT_NE(StartFirst(), 0u);
    FInstalled.Command("1 Quit");
    EXPECT_EQ(WaitForExit(FFirst.Pid), 0) << ReadWholeFile(FFirst.ErrorLog);
}

// A start while the running instance ends: the ending one no longer answers the hand-over but holds
// the lock until it has gone. The start waits for the lock, says nothing meanwhile, and then runs
// with a window of its own, not with "Kalvora läuft bereits." once its attempts are used up.
TEST_F(KvInstance, AStartWhileTheFirstEndsRunsOnceTheFirstHasGone) {
    ASSERT_FALSE(FX.Display().empty());
    // The first can end before the signal that holds it arrives; then it is started again.
    bool held = false;
    for (int attempt = 0; attempt < 5 && !held; ++attempt) {
        ASSERT_NE(StartFirst(), 0u);
        if ((held = StopFirstInItsEnding())) break;
        ASSERT_EQ(WaitForExit(FFirst.Pid), 0) << ReadWholeFile(FFirst.ErrorLog);
        ASSERT_TRUE(WaitFor([&] { return ProcessesMarked(FMarker).empty(); }));
        ASSERT_TRUE(WaitUntilNoWindow(FScreen, CaptionStart));
    }
    ASSERT_TRUE(held) << "the first instance always ended before it could be held in its ending";

    TRun second = Start({}, "second.txt");
    // A window of the second start's own: a box it shows, or its browser's window.
    const auto boxOfSecond = [&] {
        for (xcb_window_t window : FScreen.FindWindows(""))
            if (FScreen.ProcessOf(window) == second.Pid) return window;
        return xcb_window_t{0};
    };
    const auto windowOfSecond = [&] {
        for (xcb_window_t window : FScreen.FindWindows(CaptionStart))
            if (ParentOf(FScreen.ProcessOf(window)) == second.Pid) return window;
        return xcb_window_t{0};
    };
    const fs::path lockFile = RuntimeFolder() / "Kalvora32.lock";
    EXPECT_TRUE(WaitFor([&] { return LockWaiters(lockFile) == std::vector<pid_t>{second.Pid}; }))
        << "still running: " << (::waitpid(second.Pid, nullptr, WNOHANG) == 0) << "\n"
        << ReadWholeFile(second.ErrorLog);
    EXPECT_EQ(boxOfSecond(), 0u);

    ::kill(FFirst.Pid, SIGCONT);
    EXPECT_EQ(WaitForExit(FFirst.Pid), 0) << ReadWholeFile(FFirst.ErrorLog);
    EXPECT_TRUE(WaitFor([&] { return boxOfSecond() != 0 || windowOfSecond() != 0; }))
        << "windows on the screen:" << ScreenTitles() << "\n"
        << ReadWholeFile(second.ErrorLog);
    EXPECT_NE(windowOfSecond(), 0u);
    EXPECT_EQ(boxOfSecond(), 0u) << FScreen.Title(boxOfSecond());
    EXPECT_EQ(::waitpid(second.Pid, nullptr, WNOHANG), 0) << "the second start runs";
    FInstalled.Command("1 Quit");
    EXPECT_EQ(WaitForExit(second.Pid), 0) << ReadWholeFile(second.ErrorLog);
}

TEST_F(KvInstance, MultipleOpensASecondWindowWhoseBrowserGetsTheDisableArguments) {
    ASSERT_FALSE(FX.Display().empty());
    ASSERT_NE(StartFirst(), 0u);
    TRun second = Start({"/multiple", "--disable-features=KvProbe"}, "second.txt");
    EXPECT_TRUE(WaitFor([&] { return FScreen.FindWindows(CaptionStart).size() == 2; }))
        << ReadWholeFile(second.ErrorLog);
    bool browserGotIt = false;
    for (pid_t pid : ProcessesMarked(FMarker)) {
        const std::string line = CommandLineOf(pid);
        if (line.find("chrom") != std::string::npos &&
            line.find("--disable-features=KvProbe") != std::string::npos)
            browserGotIt = true;
    }
    EXPECT_TRUE(browserGotIt);
    // Both windows show the fixture pages, which both post the command.
    FInstalled.Command("1 Quit");
    EXPECT_EQ(WaitForExit(second.Pid), 0) << ReadWholeFile(second.ErrorLog);
    EXPECT_EQ(WaitForExit(FFirst.Pid), 0) << ReadWholeFile(FFirst.ErrorLog);
}

TEST_F(KvInstance, AStartOfAnotherUserCannotReachTheRunningInstance) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run a second user; the refusal by user id is tested "
                        "with the accepted ids as a seam in kv_host_instance_test";
    ASSERT_FALSE(FX.Display().empty());
    const xcb_window_t window = StartFirst();
    ASSERT_NE(window, 0u);
    const fs::path service = RuntimeFolder() / "dde" / "KalvoraDDEServer";
    ASSERT_TRUE(WaitFor([&] { return fs::exists(service); }));
    const std::string caption = FScreen.Title(window);

    const pid_t child = ::fork();
    if (child == 0) {
        // The user "nobody" knocks at the running instance's hand-over.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
        const int socket = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, service.c_str(), sizeof address.sun_path - 1);
        const bool connected = ::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ::_exit(connected ? 1 : 0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_EQ(FScreen.Title(window), caption) << "windows on the screen:" << ScreenTitles() << "\n"
                                              << ReadWholeFile(FFirst.ErrorLog);
    EXPECT_TRUE(FirstRuns());
    FInstalled.Command("1 Quit");
    EXPECT_EQ(WaitForExit(FFirst.Pid), 0);
}

// With a temp folder so deep that the browser's socket folder cannot lie in its profile, the browser
// makes it in the program's temp folder: when the program and its browser are killed, the next start
// removes it with the profile.
TEST_F(KvInstance, TheBrowserFolderOfAKilledRunIsRemovedByTheNextStart) {
    ASSERT_FALSE(FX.Display().empty());
    std::string deep = (FDir / "t").string();
    // Deeper than a profile's socket path allows, shallow enough for the browser's own folder.
    if (deep.size() > 50) GTEST_SKIP() << "the test's folder is too deep for a visible browser: " << deep;
    deep.append(50 - deep.size(), 'x');
    fs::create_directories(deep);
    for (std::string& entry : FEnvironment)
        if (entry.rfind("TMPDIR=", 0) == 0) entry = "TMPDIR=" + deep;
    const auto browserEntries = [&] {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(deep))
            if (entry.path().filename().string().find("org.chromium.Chromium.") != std::string::npos)
                found.push_back(entry.path());
        return found;
    };
    // Of those the socket folders: the running browser's passing temp files carry the same mark and
    // go again on their own.
    const auto browserFolders = [&] {
        std::vector<fs::path> found;
        std::error_code ec;
        for (const fs::path& entry : browserEntries())
            if (fs::is_socket(fs::symlink_status(entry / "SingletonSocket", ec))) found.push_back(entry);
        return found;
    };
    ASSERT_NE(StartFirst(), 0u);
    ASSERT_TRUE(WaitFor([&] { return !browserFolders().empty(); }));
    const std::vector<fs::path> killed = browserFolders();
    for (pid_t pid : ProcessesMarked(FMarker)) ::kill(pid, SIGKILL);
    EXPECT_TRUE(WaitForExit(FFirst.Pid).has_value());
    ASSERT_TRUE(WaitFor([&] { return ProcessesMarked(FMarker).empty(); }));
    ASSERT_TRUE(WaitUntilNoWindow(FScreen, CaptionStart));
    for (const fs::path& folder : killed) ASSERT_TRUE(fs::exists(folder)) << "nothing removed it yet";

    ASSERT_NE(StartFirst(), 0u);
    for (const fs::path& folder : killed) EXPECT_FALSE(fs::exists(folder)) << folder;
    FInstalled.Command("1 Quit");
    EXPECT_EQ(WaitForExit(FFirst.Pid), 0) << ReadWholeFile(FFirst.ErrorLog);
    EXPECT_TRUE(WaitFor([&] { return browserEntries().empty(); })) << "the browser of a normal end removes its own";
}

// Temp and runtime folders of 520 characters, the deepest the program reads and far deeper than a
// socket's path may be, in the environment of the program's runs.
struct TDeepFolders {
    std::string Temp, Runtime;
    TDeepFolders(const TTempDir& dir, std::vector<std::string>& environment)
        : Temp(MakeDeepFolder(dir, "tmp-tief", 520)), Runtime(MakeDeepFolder(dir, "runtime-tief", 520)) {
        for (std::string& entry : environment) {
            if (entry.rfind("TMPDIR=", 0) == 0) entry = "TMPDIR=" + Temp;
            if (entry.rfind("XDG_RUNTIME_DIR=", 0) == 0) entry = "XDG_RUNTIME_DIR=" + Runtime;
        }
    }
};

// The folders below which the browsers of the marked runs keep their profiles (each run's one
// folder for all its browsers), as the browsers' command lines name them.
void NoteProfileFolders(const std::string& marker, std::set<fs::path>& folders) {
    const std::string option = "--user-data-dir=";
    for (pid_t pid : ProcessesMarked(marker)) {
        const std::string line = CommandLineOf(pid);
        const std::size_t at = line.find(option);
        if (at == std::string::npos) continue;
        const std::size_t start = at + option.size();
        folders.insert(fs::path(line.substr(start, line.find(' ', start) - start)).parent_path());
    }
}

// The folders below top that are named as the browser names its socket folders.
std::vector<fs::path> BrowserSocketFolders(const fs::path& top) {
    std::vector<fs::path> found;
    std::error_code ec;
    for (auto entry = fs::recursive_directory_iterator(top, ec); !ec && entry != fs::end(entry);
         entry.increment(ec))
        if (entry->path().filename().string().find("org.chromium.Chromium.") != std::string::npos)
            found.push_back(entry->path());
    return found;
}

// Temp and runtime folders far deeper than a socket's path may be (a home on a network path): the
// browsers' profiles go to /tmp and the sockets to a short private folder of the program's own; the
// window opens without a box of the program or of its browser ("Profilfehler aufgetreten", a window
// of the browser's on the screen), a second start hands its project over, and no folder of the
// browser stays behind, neither of a killed run nor after a close.
TEST_F(KvInstance, DeepTempAndRuntimeFoldersStartTheWindowAndHandAProjectOver) {
    ASSERT_FALSE(FX.Display().empty());
    const TDeepFolders deep(FDir, FEnvironment);
    const fs::path socketFolder = RuntimeFolder();
    ASSERT_LE(socketFolder.string().size(), 60u) << socketFolder;
    std::set<fs::path> profileFolders;
    const auto browserFolders = [&] {
        std::vector<fs::path> found = BrowserSocketFolders(FDir.Path());
        for (const fs::path& top : profileFolders) {
            const std::vector<fs::path> more = BrowserSocketFolders(top);
            found.insert(found.end(), more.begin(), more.end());
        }
        return found;
    };
    // No box of the program or of its browser: the program window is the only window on the screen.
    const auto programWindowAlone = [&] {
        EXPECT_TRUE(OneWindowOnScreen()) << "windows on the screen:" << ScreenTitles();
        EXPECT_EQ(FScreen.WindowsOfProcess(FFirst.Pid), std::vector<xcb_window_t>{})
            << "windows on the screen:" << ScreenTitles();
    };

    const xcb_window_t window = StartFirst();
    ASSERT_NE(window, 0u);
    programWindowAlone();
    EXPECT_TRUE(fs::exists(socketFolder / "dde" / "KalvoraDDEServer"));
    NoteProfileFolders(FMarker, profileFolders);
    ASSERT_FALSE(profileFolders.empty());
    for (const fs::path& folder : profileFolders) EXPECT_EQ(folder.parent_path(), fs::path("/tmp")) << folder;

    const fs::path project = FDir / "Zweite Firma.kv";
    MakeProjectWithInvoice(project);
    TRun handOver = Start({project.string()}, "handover.txt");
    EXPECT_EQ(WaitForExit(handOver.Pid), 1);
    EXPECT_EQ(ReadWholeFile(handOver.ErrorLog), "");
    const std::string caption = std::string(CaptionStart) + project.string() + "]";
    EXPECT_TRUE(WaitFor([&] { return FScreen.FindWindow(caption) != 0; }))
        << "windows on the screen:" << ScreenTitles() << "\n"
        << ReadWholeFile(FFirst.ErrorLog);
    programWindowAlone();
    // A pop-up's browser likewise: the preview opens over the window without a box, and closes.
    FInstalled.Command("1 Preview: " + kv::base::Base64Encode("<p>Vorschau-Inhalt</p>"));
    xcb_window_t preview = 0;
    ASSERT_TRUE(WaitFor([&] { return (preview = FScreen.FindWindow("Vorschau")) != 0; }))
        << "windows on the screen:" << ScreenTitles() << "\n" << ReadWholeFile(FFirst.ErrorLog);
    NoteProfileFolders(FMarker, profileFolders);
    EXPECT_EQ(FScreen.FindWindows("").size(), 2u) << "windows on the screen:" << ScreenTitles();
    FScreen.Close(preview);
    ASSERT_TRUE(WaitUntilNoWindow(FScreen, "Vorschau"));
    programWindowAlone();
    // The next start's page must not post it again.
    fs::remove(FInstalled.UI() / "command.txt");

    // The browser's socket lies in its profile. Killed with the program, it stays there until the
    // next start removes it with the killed run's profiles.
    ASSERT_TRUE(WaitFor([&] { return !browserFolders().empty(); }));
    const std::set<fs::path> killed = profileFolders;
    for (pid_t pid : ProcessesMarked(FMarker)) ::kill(pid, SIGKILL);
    EXPECT_TRUE(WaitForExit(FFirst.Pid).has_value());
    ASSERT_TRUE(WaitFor([&] { return ProcessesMarked(FMarker).empty(); }));
    ASSERT_TRUE(WaitUntilNoWindow(FScreen, CaptionStart));
    for (const fs::path& folder : killed)
        ASSERT_TRUE(fs::exists(folder)) << "nothing removed it yet: " << folder;
    ASSERT_NE(StartFirst(), 0u);
    for (const fs::path& folder : killed) EXPECT_FALSE(fs::exists(folder)) << folder;
    programWindowAlone();
    NoteProfileFolders(FMarker, profileFolders);

    FInstalled.Command("1 Quit");
    EXPECT_EQ(WaitForExit(FFirst.Pid), 0) << ReadWholeFile(FFirst.ErrorLog);
    EXPECT_TRUE(WaitFor([&] { return ProcessesMarked(FMarker).empty(); }));
    for (const fs::path& folder : profileFolders) EXPECT_FALSE(fs::exists(folder)) << folder;
    EXPECT_EQ(browserFolders(), std::vector<fs::path>{});
    // The short folder holds the program's sockets, nothing of the browser's.
    EXPECT_EQ(BrowserSocketFolders(socketFolder), std::vector<fs::path>{});
}

// The program's short folder for its sockets planted by someone else (another user's, open to others,
// a link): the program says once that it starts without protection from a second start, and then
// opens its window, whose browser needs nothing of that folder.
TEST_F(KvInstance, AShortFolderPlantedBySomeoneElseGivesOneBoxAndTheWindowOpens) {
    ASSERT_FALSE(FX.Display().empty());
    const TDeepFolders deep(FDir, FEnvironment);
    const fs::path planted = RuntimeFolder();
    const fs::path elsewhere = FDir / "anderswo";
    fs::create_directories(elsewhere);
    fs::permissions(elsewhere, fs::perms::owner_all);
    const std::string notAlone = "Der Ordner " + planted.string() + " gehört nicht allein diesem Benutzer.";
    struct TCase {
        const char* Name;
        bool NeedsRoot;
        std::function<void()> Plant;
        std::string Reason;
    } cases[] = {
        {"another user's", true, [&] { ASSERT_EQ(::chown(planted.c_str(), 65534, 65534), 0); },
         "Der Ordner " + planted.string() + " gehört dem Benutzer nobody, nicht dem Benutzer root."},
        {"open to others", false,
         [&] {
             using fs::perms;
             fs::permissions(planted, perms::owner_all | perms::group_read | perms::group_exec |
                                          perms::others_read | perms::others_exec);
         },
         notAlone},
        {"a link", false,
         [&] {
             fs::remove_all(planted);
             fs::create_directory_symlink(elsewhere, planted);
         },
         notAlone},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        if (c.NeedsRoot && ::geteuid() != 0) continue;
        fs::remove_all(planted);
        fs::create_directory(planted);
        fs::permissions(planted, fs::perms::owner_all);
        c.Plant();

        FFirst = Start({}, std::string(c.Name) + ".txt");
        const xcb_window_t box = WaitForBoxTakingKeys(FScreen, FFirst.Pid);
        ASSERT_NE(box, 0u) << "windows on the screen:" << ScreenTitles() << "\n"
                           << ReadWholeFile(FFirst.ErrorLog);
        EXPECT_EQ(CopiedParagraph(FScreen, FX.Display(), box),
                  c.Reason + " Kalvora startet ohne Schutz vor einem zweiten Start: ein weiterer Start öffnet ein "
                             "eigenes Fenster, statt seine Projekte diesem Fenster zu übergeben.");
        PressKey(FX.Display(), "Escape");
        ASSERT_TRUE(WaitFor([&] {
            return FScreen.WindowsOfProcess(FFirst.Pid).empty() && FScreen.FindWindow(CaptionStart) != 0;
        })) << "windows on the screen:" << ScreenTitles() << "\n" << ReadWholeFile(FFirst.ErrorLog);
        // The page has come up and posted nothing yet: no other box followed.
        EXPECT_TRUE(OneWindowOnScreen()) << "windows on the screen:" << ScreenTitles();
        FInstalled.Command("1 Quit");
        EXPECT_EQ(WaitForExit(FFirst.Pid), 0) << ReadWholeFile(FFirst.ErrorLog);
        EXPECT_TRUE(WaitFor([&] { return ProcessesMarked(FMarker).empty(); }));
        EXPECT_EQ(FScreen.FindWindows(""), std::vector<xcb_window_t>{}) << ScreenTitles();
        ASSERT_TRUE(WaitUntilNoWindow(FScreen, CaptionStart));
        fs::remove(FInstalled.UI() / "command.txt");
    }
}

// A browser that is installed but cannot start is not taken for a missing one: one that ends at its
// start (in a mount namespace of the run's own) gets a box that names it, and the program ends.
TEST_F(KvInstance, ABrowserThatCannotStartIsNamedNotTakenForAMissingOne) {
    ASSERT_FALSE(FX.Display().empty());
    const fs::path browser = FDir / "chromium";
    WriteWholeFile(browser, "#!/bin/sh\n"
                            "[ \"$1\" = --version ] && echo 'Chromium 999.0.0.0 built on Debian' && exit 0\n"
                            "exit 1\n");
    fs::permissions(browser, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);

    FFirst = StartInMountNamespace(FInstalled.Program(),
                                   "mount --bind '" + browser.string() + "' /usr/lib/chromium/chromium",
                                   FEnvironment, FDir / "first.txt");
    const xcb_window_t box = WaitForBoxTakingKeys(FScreen, FFirst.Pid);
    ASSERT_NE(box, 0u) << "windows on the screen:" << ScreenTitles() << "\n" << ReadWholeFile(FFirst.ErrorLog);
    EXPECT_EQ(FScreen.Title(box), "Kalvora");
    EXPECT_EQ(CopiedBoxText(FScreen, FX.Display(), box),
              "Kalvora kann sein Fenster nicht öffnen. Der Browser /usr/lib/chromium/chromium hat sich beim Start "
              "beendet.");
    PressKey(FX.Display(), "Escape");
    EXPECT_EQ(WaitForExit(FFirst.Pid), 1) << ReadWholeFile(FFirst.ErrorLog);
    EXPECT_TRUE(WaitFor([&] { return ProcessesMarked(FMarker).empty(); }));
    EXPECT_EQ(FScreen.FindWindows(""), std::vector<xcb_window_t>{}) << ScreenTitles();
}

// A box the program shows at its start (a runtime folder of another user, a project it may not
// write) comes before any window of its browser: it is the only window on the screen, in front, and
// takes the keys the user gives; once answered, the program window follows. An end signal while the
// box is up ends the program, and its browser with it, as at any other time.
TEST_F(KvInstance, ABoxAtStartStandsAloneInFrontTakesTheKeysAndEndsWithASignal) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a folder to another user and to mount";
    ASSERT_FALSE(FX.Display().empty());
    const fs::path runtimeFolder = RuntimeFolder();
    const fs::path project = FDir / "data" / "Kalvora" / "kalvora.kv";
    struct TCase {
        const char* Name;
        std::function<void()> Prepare;
        std::function<TRun(const std::string& log)> StartWithBox;
        std::string Text;
    } cases[] = {
        {"a runtime folder of another user",
         [&] {
             fs::create_directories(runtimeFolder);
             ASSERT_EQ(::chown(runtimeFolder.c_str(), 65534, 65534), 0);
         },
         [&](const std::string& log) { return Start({}, log); },
         "Der Ordner " + runtimeFolder.string() +
             " gehört dem Benutzer nobody, nicht dem Benutzer root. Kalvora startet ohne Schutz vor einem zweiten "
             "Start: ein weiterer Start öffnet ein eigenes Fenster, statt seine Projekte diesem Fenster zu übergeben."},
        {"a project the user may not write",
         [&] {
             fs::remove_all(runtimeFolder);
             fs::create_directories(project.parent_path());
             MakeProjectWithInvoice(project);
         },
         [&](const std::string& log) {
             const std::string file = "'" + project.string() + "'";
             return StartInMountNamespace(FInstalled.Program(),
                                          "mount --bind " + file + " " + file + " && mount -o remount,bind,ro " + file,
                                          FEnvironment, FDir / log);
         },
         "Sie verfügen nicht über die Rechte, " + project.string() + " zu lesen und zu schreiben."},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        c.Prepare();

        FFirst = c.StartWithBox("answered.txt");
        xcb_window_t box = WaitForBoxTakingKeys(FScreen, FFirst.Pid);
        ASSERT_NE(box, 0u) << "windows on the screen:" << ScreenTitles() << "\n" << ReadWholeFile(FFirst.ErrorLog);
        EXPECT_EQ(FScreen.Title(box), "Kalvora");
        EXPECT_EQ(FScreen.FindWindows("").size(), 1u) << "windows on the screen:" << ScreenTitles();
        EXPECT_EQ(CopiedParagraph(FScreen, FX.Display(), box), c.Text);
        // The copy left the focus in the text, where Return stays; Escape closes the box.
        PressKey(FX.Display(), "Escape");
        // The program window, its browser's (without a project it names none).
        EXPECT_TRUE(WaitFor([&] {
            return FScreen.WindowsOfProcess(FFirst.Pid).empty() && FScreen.FindWindow("Kalvora") != 0;
        })) << "windows on the screen:" << ScreenTitles() << "\n" << ReadWholeFile(FFirst.ErrorLog);
        FInstalled.Command("1 Quit");
        EXPECT_EQ(WaitForExit(FFirst.Pid), 0) << ReadWholeFile(FFirst.ErrorLog);
        ASSERT_TRUE(WaitUntilNoWindow(FScreen, "Kalvora"));
        fs::remove(FInstalled.UI() / "command.txt");

        FFirst = c.StartWithBox("ended.txt");
        ASSERT_NE(box = WaitForBoxTakingKeys(FScreen, FFirst.Pid), 0u) << ReadWholeFile(FFirst.ErrorLog);
        ASSERT_EQ(::kill(FFirst.Pid, SIGTERM), 0);
        EXPECT_EQ(WaitForExit(FFirst.Pid), 0) << ReadWholeFile(FFirst.ErrorLog);
        EXPECT_TRUE(WaitFor([&] { return ProcessesMarked(FMarker).empty(); })) << "its browser ends with it";
        EXPECT_TRUE(WaitFor([&] { return FScreen.FindWindows("").empty(); })) << ScreenTitles();
    }
}

// The switches that end the run before any window: no display is needed for them.
TEST(KvSwitches, QuitAndUnregisterEndBeforeAnyWindowWithExitCodeOne) {
    TTempDir dir;
    TInstalledProgram installed(dir);
    const std::vector<std::vector<std::string>> cases = {
        {"/QUIT"}, {"/quit"}, {"/QUIT", "/MULTIPLE"}, {"/UNREGISTERCOM"}, {"x/unregistercom"}};
    for (const auto& arguments : cases) {
        TRun run =
            StartProgram(installed.Program(), arguments, {"DISPLAY", "WAYLAND_DISPLAY"}, dir / "errors.txt");
        EXPECT_EQ(WaitForExit(run.Pid), 1) << arguments.front();
        // It ended at the switch, not for want of a display.
        EXPECT_EQ(ReadWholeFile(run.ErrorLog), "") << arguments.front();
    }
}

TEST(KvSwitches, InstallKVDataUnpacksTheRealArchiveBesideTheProgram) {
    TTempDir dir;
    const fs::path folder = dir / "kalvora";
    fs::create_directories(folder);
    for (const char* name : {"kv", "kv.piz", "kv_install.so", "kv_dependencies"})
        fs::copy_file(fs::path(KV_BUILD_TOP) / name, folder / name);
    const auto run = [&](const std::vector<std::string>& arguments) {
        TRun started =
            StartProgram(folder / "kv", arguments, {"DISPLAY", "WAYLAND_DISPLAY"}, dir / "errors.txt");
        return WaitForExit(started.Pid);
    };

    EXPECT_EQ(run({"/InstallKVData", "/CheckDepencies", "/QUIT"}), 1) << ReadWholeFile(dir / "errors.txt");
    const fs::path dashboard = folder / "kv_web" / "dashboard.html";
    ASSERT_TRUE(fs::exists(dashboard));
    EXPECT_EQ(ReadWholeFile(dashboard), ReadWholeFile(fs::path(KV_BUILD_TOP) / "kv_web" / "dashboard.html"));

    // The switch's letter case counts: nothing happens to the folder.
    fs::remove(dashboard);
    EXPECT_EQ(run({"/installkvdata", "/QUIT"}), 1);
    EXPECT_FALSE(fs::exists(dashboard));

    // A damaged archive: the run says so by its exit code and the installed folder stays as it was.
    const std::string archive = ReadWholeFile(folder / "kv.piz");
    WriteWholeFile(folder / "kv.piz", archive.substr(0, archive.size() / 2));
    WriteWholeFile(folder / "kv_web" / "marker.txt", "vorher");
    EXPECT_EQ(run({"/InstallKVData", "/QUIT"}), 2);
    EXPECT_EQ(ReadWholeFile(folder / "kv_web" / "marker.txt"), "vorher");

    EXPECT_EQ(run({"/UnInstallKVData", "/QUIT"}), 1);
    EXPECT_FALSE(fs::exists(folder / "kv_web"));
}

}  // namespace
