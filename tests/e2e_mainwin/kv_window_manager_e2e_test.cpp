// The program window and the window manager around it: a manager that starts after the program,
// ends or is replaced while the user types. With the built program in real processes, a real
// openbox and the user's keys and clicks through xdotool.

#include "host/windows/program_registry_key.h"
#include "platform/registry/registry_file.h"
#include "tests/e2e_mainwin/mainwin_fixture.h"
#include "tests/e2e_mainwin/program_session.h"
#include "tests/support/child_end.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace kv::test;

constexpr const char* CaptionStart = "Kalvora 1.21 [";

class WindowManager : public ::testing::Test, protected TProgramOnScreen {
protected:
    explicit WindowManager(bool withWindowManager = true) : TProgramOnScreen(withWindowManager) {}

    TRun Start(const std::string& log) {
        return StartProgram(FInstalled.Program(), {}, FEnvironment, FDir / log);
    }
    bool Runs(const TRun& run) { return ::waitpid(run.Pid, nullptr, WNOHANG) == 0; }
    // The program window of the run once it shows the dashboard's title; 0 when it does not come.
    xcb_window_t WindowWithDashboard(const TRun& run) {
        xcb_window_t window = 0;
        if (WaitFor([&] {
                window = FScreen.FindWindow(CaptionStart);
                return window != 0 && FScreen.PageTitle(window) == "Dashboard";
            }))
            return window;
        ADD_FAILURE() << "no program window with the dashboard\n" << ReadWholeFile(run.ErrorLog);
        return 0;
    }
    // The same once the page shows its body as the user sees it: the user clicks only then.
    xcb_window_t WindowShowingDashboard(const TRun& run) {
        const xcb_window_t window = WindowWithDashboard(run);
        if (window == 0) return 0;
        std::string heading;
        if (WaitForDashboardHeading(FScreen, FX.Display(), window, heading)) return window;
        ADD_FAILURE() << "copied: " << heading << "\n" << ReadWholeFile(run.ErrorLog);
        return 0;
    }

    // The window's title bar and border lie on the screen.
    bool TitleBarOnScreen(xcb_window_t window) {
        const std::vector<std::uint32_t> extents = FScreen.FrameExtents(window);
        const auto place = FScreen.Geometry(window);
        return extents.size() == 4 && place[0] >= static_cast<int>(extents[0]) &&
               place[1] >= static_cast<int>(extents[2]);
    }
    // Clicks into the page's note field (along the bottom, on the right) behind what it holds.
    void ClickIntoNote(xcb_window_t window) {
        const auto place = FScreen.Geometry(window);
        ClickAt(FX.Display(), place[0] + place[2] * 7 / 8, place[1] + place[3] - 40);
    }
    // Clicks into the note and waits until it shows the focus, as the user looks before typing;
    // false when it did not.
    bool FocusNote(xcb_window_t window) {
        ClickIntoNote(window);
        const bool focused = WaitFor([&] { return NoteShowsFocus(FScreen, window); });
        EXPECT_TRUE(focused) << "the note shows no focus; the keyboard's focus is on " << FScreen.InputFocus()
                             << ", the program window is " << window;
        return focused;
    }
    // Types on behind what the note holds: the caret goes to its end first. False when the note
    // did not take the focus (nothing is typed then).
    bool TypeIntoNote(xcb_window_t window, const std::string& text) {
        if (!FocusNote(window)) return false;
        PressKey(FX.Display(), "End");
        TypeText(FX.Display(), text);
        return true;
    }
    // The note field's text as the user copies it: all of it selected, copied to the clipboard.
    bool NoteReads(xcb_window_t window, const std::string& text) {
        if (!FocusNote(window)) return false;
        PressKey(FX.Display(), "ctrl+a ctrl+c");
        std::string copied;
        const bool same =
            WaitFor([&] { return (copied = FScreen.ClipboardText()) == text; }, std::chrono::seconds(5));
        EXPECT_TRUE(same) << "the note reads \"" << copied << "\", not \"" << text << "\"";
        return same;
    }
};

class WindowManagerStartedLater : public WindowManager {
protected:
    WindowManagerStartedLater() : WindowManager(false) {}
};

// The program started on a screen without a window manager shows its own window, named by the
// program, holding the page. A window manager started then manages that one window, with its title
// bar on the screen, and the keys reach the page. The program ends, the window manager with it, and
// the next start in the same session goes the same way, three times.
TEST_F(WindowManagerStartedLater, ManagesTheOneProgramWindowOnTheScreenAndItTakesTheKeys) {
    ASSERT_FALSE(FX.Display().empty());
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE("start " + std::to_string(round));
        const std::string log = "run" + std::to_string(round) + ".txt";
        TRun run = Start(log);
        std::vector<xcb_window_t> shown;
        ASSERT_TRUE(WaitFor([&] {
            shown = FScreen.FindUnmanagedWindows(CaptionStart);
            return shown.size() == 1 && FScreen.PageTitle(shown.front()) == "Dashboard";
        })) << "windows shown: "
            << shown.size() << "\n"
            << ReadWholeFile(run.ErrorLog);
        const xcb_window_t window = shown.front();
        EXPECT_TRUE(FScreen.FindUnmanagedWindows("Dashboard").empty()) << "no window carries the page's title";

        ASSERT_TRUE(FX.StartWindowManager());
        EXPECT_TRUE(WaitFor([&] {
            return FScreen.FindWindows(CaptionStart) == std::vector<xcb_window_t>{window};
        })) << "the window manager lists "
            << FScreen.FindWindows(CaptionStart).size() << " program windows\n"
            << ReadWholeFile(run.ErrorLog);
        EXPECT_TRUE(WaitFor([&] { return TitleBarOnScreen(window); }))
            << "the window's contents stand at " << FScreen.Geometry(window)[0] << ","
            << FScreen.Geometry(window)[1];
        ASSERT_TRUE(Runs(run)) << ReadWholeFile(run.ErrorLog);

        // The user types once the page shows its body, not merely its title.
        std::string heading;
        ASSERT_TRUE(WaitForDashboardHeading(FScreen, FX.Display(), window, heading))
            << "copied: " << heading << "\n" << ReadWholeFile(run.ErrorLog);
        const std::string typed = "Meine Firma " + std::to_string(round);
        ASSERT_TRUE(TypeIntoNote(window, typed));
        EXPECT_TRUE(NoteReads(window, typed));
        EXPECT_EQ(FScreen.PageTitle(window), "Dashboard");
        EXPECT_EQ(FScreen.FindWindows(CaptionStart), std::vector<xcb_window_t>{window})
            << "the program window is still managed after the typing";

        FInstalled.Command("1 Quit");
        EXPECT_EQ(WaitForExit(run.Pid), 0) << ReadWholeFile(run.ErrorLog);
        ASSERT_TRUE(WaitFor([&] { return ProcessesMarked(FMarker).empty(); }));
        ASSERT_TRUE(WaitUntilNoWindow(FScreen, CaptionStart));
        FX.EndWindowManager();
        // The page of the next start takes the command it finds as its own.
        std::filesystem::remove(FInstalled.UI() / "command.txt");
    }
}

// A window manager of the test's own that lists every window and moves it into a decoration of its
// own the moment it is shown, under one server grab, and shows the browser's window only once it
// holds the page: the program window's frame, which looks for that window by then, finds it inside
// another program's window, and that move still queued, when it takes it. Ended with the test.
class HastyWindowManager : public WindowManagerStartedLater {
protected:
    ~HastyWindowManager() override {
        if (FHasty <= 0) return;
        ::kill(FHasty, SIGTERM);
        ::waitpid(FHasty, nullptr, 0);
    }

    // Starts it and waits until it announces itself on the root window.
    bool StartHastyWindowManager() {
        const pid_t test = ::getpid();
        FHasty = ::fork();
        if (FHasty == 0) {
            EndWithTheTest(test);
            ::setenv("DISPLAY", FX.Display().c_str(), 1);
            ::execl(KV_HASTY_WINDOW_MANAGER, KV_HASTY_WINDOW_MANAGER, "Dashboard", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        return WaitFor(
            [&] { return ::waitpid(FHasty, nullptr, WNOHANG) == 0 && FScreen.WindowManagerCheck() != 0; });
    }

    pid_t FHasty = -1;
};

// The browser's window, moved by the window manager into its decoration before the frame takes it:
// the frame takes it from there and holds it, the window manager lists the one program window, and
// the keys reach the page.
TEST_F(HastyWindowManager, TheFrameTakesTheBrowsersWindowFromTheDecorationAndHoldsIt) {
    ASSERT_FALSE(FX.Display().empty());
    ASSERT_TRUE(StartHastyWindowManager());
    TRun run = Start("run.txt");
    std::vector<xcb_window_t> listed;
    ASSERT_TRUE(WaitFor([&] {
        listed = FScreen.FindWindows(CaptionStart);
        return listed.size() == 1 && FScreen.PageTitle(listed.front()) == "Dashboard";
    })) << "program windows listed: "
        << listed.size() << "\n"
        << ReadWholeFile(run.ErrorLog);
    const xcb_window_t window = listed.front();
    EXPECT_NE(FScreen.HeldProcessOf(window), 0) << "the frame holds the browser's window";
    EXPECT_EQ(FScreen.HeldProcessOf(window), FScreen.ProcessOf(window));
    EXPECT_TRUE(FScreen.FindWindows("Dashboard").empty()) << "the browser's window is no window of its own";
    ASSERT_TRUE(Runs(run)) << ReadWholeFile(run.ErrorLog);

    std::string heading;
    ASSERT_TRUE(WaitForDashboardHeading(FScreen, FX.Display(), window, heading))
        << "copied: " << heading << "\n" << ReadWholeFile(run.ErrorLog);
    const std::string typed = "Meine Firma";
    ASSERT_TRUE(TypeIntoNote(window, typed));
    EXPECT_TRUE(NoteReads(window, typed));
    EXPECT_EQ(FScreen.FindWindows(CaptionStart), std::vector<xcb_window_t>{window});
    EXPECT_EQ(FScreen.PageTitle(window), "Dashboard");

    FInstalled.Command("1 Quit");
    EXPECT_EQ(WaitForExit(run.Pid), 0) << ReadWholeFile(run.ErrorLog);
    ASSERT_TRUE(WaitFor([&] { return ProcessesMarked(FMarker).empty(); }));
}

// A place stored by an earlier start with the window's title bar above the screen (its contents at
// the top edge, or above it): the window opens with its title bar on the screen, and that is the
// place stored from then on.
TEST_F(WindowManager, AStoredPlaceWithTheTitleBarAboveTheScreenOpensWithTheTitleBarOnIt) {
    ASSERT_FALSE(FX.Display().empty());
    const std::filesystem::path store = FDir / "config" / "kalvora" / "registry" / "HKEY_CURRENT_USER.json";
    const std::string section = std::string(kv::host::SProgramRegistryKey) + "\\MainWindowPosition";
    for (const int storedTop : {0, -30}) {
        SCOPED_TRACE("stored top " + std::to_string(storedTop));
        {
            kv::platform::TRegistryFile registry(store, true);
            ASSERT_TRUE(registry.CreateKey(section));
            for (const auto& [name, value] :
                 std::initializer_list<std::pair<const char*, int>>{{"Left", 120},
                                                                    {"Top", storedTop},
                                                                    {"Width", 900},
                                                                    {"Height", 600},
                                                                    {"ShowCmd", 0},
                                                                    {"Monitor", 0}})
                ASSERT_TRUE(
                    registry.WriteValue(section, kv::platform::TRegValue::Text(name, std::to_string(value))));
        }
        TRun run = Start("run" + std::to_string(storedTop) + ".txt");
        const xcb_window_t window = WindowWithDashboard(run);
        ASSERT_NE(window, 0u);
        // The window stands with its page: its place is settled within moments, not at the time-out.
        EXPECT_TRUE(WaitFor([&] { return TitleBarOnScreen(window); }, std::chrono::seconds(20)))
            << "the window's contents stand at " << FScreen.Geometry(window)[0] << ","
            << FScreen.Geometry(window)[1] << "\n"
            << ReadWholeFile(run.ErrorLog);
        const int titleBar = static_cast<int>(FScreen.FrameExtents(window).at(2));
        const int shownTop = FScreen.Geometry(window)[1];

        FInstalled.Command("1 Quit");
        EXPECT_EQ(WaitForExit(run.Pid), 0) << ReadWholeFile(run.ErrorLog);
        ASSERT_TRUE(WaitFor([&] { return ProcessesMarked(FMarker).empty(); }));
        ASSERT_TRUE(WaitUntilNoWindow(FScreen, CaptionStart));
        std::filesystem::remove(FInstalled.UI() / "command.txt");
        const kv::platform::TRegistryFile registry(store, false);
        const auto top = registry.ReadValue(section, "Top");
        ASSERT_TRUE(top.has_value());
        EXPECT_GE(std::atoi(top->Data.c_str()), titleBar) << "shown at " << shownTop;
    }
}

// The whole window as the user sees it, title bar and borders included: width and height.
std::pair<int, int> WholeSize(TScreen& screen, xcb_window_t window) {
    const auto place = screen.Geometry(window);
    std::vector<std::uint32_t> extents = screen.FrameExtents(window);
    extents.resize(4, 0);
    return {place[2] + static_cast<int>(extents[0] + extents[1]), place[3] + static_cast<int>(extents[2] + extents[3])};
}

// The user makes a pop-up and the program window as small as the window manager lets him: the
// pop-up stays 600 × 480 and the program window 804 × 480, title bar and borders included.
TEST_F(WindowManager, NoWindowOfTheProgramGetsSmallerThanItsSmallestSize) {
    ASSERT_FALSE(FX.Display().empty());
    TRun run = Start("run.txt");
    const xcb_window_t window = WindowShowingDashboard(run);
    ASSERT_NE(window, 0u);
    const auto shrink = [&](xcb_window_t shrunk) {
        EXPECT_EQ(std::system(("DISPLAY=" + FX.Display() + " xdotool windowsize " + std::to_string(shrunk) +
                               " 300 200").c_str()),
                  0);
    };
    // "Vorschau" along the bottom of the page, on the left, opens a pop-up: a window of the program's
    // that holds its browser's window.
    const auto place = FScreen.Geometry(window);
    ClickAt(FX.Display(), place[0] + place[2] / 4, place[1] + place[3] - 40);
    xcb_window_t popUp = 0;
    ASSERT_TRUE(WaitFor([&] {
        for (xcb_window_t shown : FScreen.FindWindows(""))
            if (shown != window && FScreen.HeldProcessOf(shown) != 0) popUp = shown;
        return popUp != 0;
    })) << ReadWholeFile(run.ErrorLog);
    std::pair<int, int> whole;
    shrink(popUp);
    EXPECT_TRUE(WaitFor([&] { return (whole = WholeSize(FScreen, popUp)) == std::pair<int, int>{600, 480}; }))
        << "the pop-up is " << whole.first << " x " << whole.second;
    FScreen.Close(popUp);
    ASSERT_TRUE(WaitFor([&] { return FScreen.FindWindows("").size() == 1; }));

    shrink(window);
    EXPECT_TRUE(WaitFor([&] { return (whole = WholeSize(FScreen, window)) == std::pair<int, int>{804, 480}; }))
        << "the program window is " << whole.first << " x " << whole.second;

    FInstalled.Command("1 Quit");
    EXPECT_EQ(WaitForExit(run.Pid), 0) << ReadWholeFile(run.ErrorLog);
}

// The window manager ends (as a signal ends it) while the user types into the page: the window
// stays on the screen with what was typed and takes the next keys. A window manager started then,
// and another one that replaces it, each manage the same window, and the typing goes on.
TEST_F(WindowManager, EndedOrReplacedLeavesTheWindowWithWhatWasTyped) {
    ASSERT_FALSE(FX.Display().empty());
    TRun run = Start("run.txt");
    const xcb_window_t window = WindowShowingDashboard(run);
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(TypeIntoNote(window, "Meine Fi"));
    ASSERT_TRUE(NoteReads(window, "Meine Fi"));

    FX.EndWindowManager();
    EXPECT_TRUE(WaitFor([&] {
        return FScreen.FindUnmanagedWindows(CaptionStart) == std::vector<xcb_window_t>{window};
    })) << "the program window is shown without a window manager";
    ASSERT_TRUE(Runs(run)) << ReadWholeFile(run.ErrorLog);
    ASSERT_TRUE(TypeIntoNote(window, "rma"));
    EXPECT_TRUE(NoteReads(window, "Meine Firma"));
    ASSERT_TRUE(Runs(run)) << ReadWholeFile(run.ErrorLog);

    // A window manager started anew, then one that replaces it.
    for (const std::string& more : {std::string(" GmbH"), std::string(" & Co.")}) {
        SCOPED_TRACE("typed next: " + more);
        ASSERT_TRUE(FX.StartWindowManager());
        EXPECT_TRUE(WaitFor([&] {
            return FScreen.FindWindows(CaptionStart) == std::vector<xcb_window_t>{window};
        })) << ReadWholeFile(run.ErrorLog);
        ASSERT_TRUE(Runs(run)) << ReadWholeFile(run.ErrorLog);
        ClickIntoNote(window);
        EXPECT_TRUE(WaitFor([&] { return FScreen.ActiveWindow() == window; }));
        ASSERT_TRUE(TypeIntoNote(window, more));
    }
    EXPECT_TRUE(NoteReads(window, "Meine Firma GmbH & Co."));
    EXPECT_TRUE(Runs(run)) << ReadWholeFile(run.ErrorLog);
}

}  // namespace
