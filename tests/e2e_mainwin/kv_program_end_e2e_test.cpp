// How the program ends when its window goes, with the built program kv on a virtual screen with a
// window manager: the window's browser killed by another program leaves a box that says so before
// the program ends; a close the user asks for (the window manager's close button, Alt+F4, the page's
// "Beenden") ends it without one. Keys and the text read from the box are the user's (xdotool, the
// clipboard).

#include "tests/e2e_mainwin/program_session.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <csignal>
#include <functional>
#include <optional>
#include <string>

namespace {

using namespace kv::test;

constexpr const char* WindowCaptionStart = "Kalvora 1.21 [";
constexpr const char* BoxCaption = "Kalvora";

class KvProgramEnd : public ::testing::Test, protected TProgramOnScreen {
protected:
    // Starts the program and waits until its window shows the dashboard and is the active one.
    xcb_window_t Start() {
        FRun = StartProgram(FInstalled.Program(), {}, FEnvironment, FDir / "errors.txt");
        xcb_window_t window = 0;
        EXPECT_TRUE(WaitFor([&] { return (window = FScreen.FindWindow(WindowCaptionStart)) != 0; }))
            << ReadWholeFile(FRun.ErrorLog);
        EXPECT_TRUE(WaitFor([&] {
            return FScreen.PageTitle(window) == "Dashboard" && FScreen.ActiveWindow() == window;
        })) << ReadWholeFile(FRun.ErrorLog);
        return window;
    }
    // A box of the program: a window of its own whose title is the program's name, nothing more.
    xcb_window_t Box() {
        for (xcb_window_t window : FScreen.WindowsOfProcess(FRun.Pid))
            if (FScreen.Title(window) == BoxCaption) return window;
        return 0;
    }
    // Waits until the program has ended or shows a box; the exit code once it has ended.
    std::optional<int> EndedOrBox(xcb_window_t& box) {
        std::optional<int> exitCode;
        WaitFor([&] {
            int status = 0;
            if (::waitpid(FRun.Pid, &status, WNOHANG) == FRun.Pid)
                exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            return exitCode || (box = Box()) != 0;
        });
        return exitCode;
    }

    TRun FRun;
};

TEST_F(KvProgramEnd, TheWindowsBrowserKilledLeavesABoxBeforeTheProgramEnds) {
    ASSERT_FALSE(FX.Display().empty());
    const xcb_window_t window = Start();
    ASSERT_NE(window, 0u);
    const pid_t browser = FScreen.HeldProcessOf(window);
    ASSERT_GT(browser, 0);
    ASSERT_EQ(::kill(browser, SIGKILL), 0);

    xcb_window_t box = 0;
    ASSERT_FALSE(EndedOrBox(box).has_value()) << "the program ended without a word\n"
                                              << ReadWholeFile(FRun.ErrorLog);
    ASSERT_NE(box, 0u) << ReadWholeFile(FRun.ErrorLog);
    ASSERT_EQ(WaitForBoxTakingKeys(FScreen, FRun.Pid), box);
    EXPECT_EQ(CopiedBoxText(FScreen, FX.Display(), box),
              "Der Browser des Programmfensters wurde unerwartet beendet. Kalvora wird jetzt beendet; nicht "
              "gespeicherte Eingaben sind verloren, alles Gespeicherte bleibt im Projekt erhalten.");
    // The copy left the focus in the box's text, which keeps Return; Escape answers the box.
    PressKey(FX.Display(), "Escape");
    EXPECT_EQ(WaitForExit(FRun.Pid), 0) << ReadWholeFile(FRun.ErrorLog);
    EXPECT_TRUE(WaitFor([&] { return ProcessesMarked(FMarker).empty(); }));
}

TEST_F(KvProgramEnd, AUsersCloseEndsTheProgramWithoutABox) {
    ASSERT_FALSE(FX.Display().empty());
    struct TClose {
        const char* Name;
        std::function<void(xcb_window_t)> Do;
    } closes[] = {
        {"the window manager's close button", [&](xcb_window_t window) { FScreen.Close(window); }},
        {"Alt+F4", [&](xcb_window_t) { PressKey(FX.Display(), "alt+F4"); }},
        {"Beenden", [&](xcb_window_t) { FInstalled.Command("1 Quit"); }},
    };
    for (const TClose& close : closes) {
        SCOPED_TRACE(close.Name);
        const xcb_window_t window = Start();
        ASSERT_NE(window, 0u);
        close.Do(window);
        xcb_window_t box = 0;
        EXPECT_EQ(EndedOrBox(box).value_or(-1), 0) << ReadWholeFile(FRun.ErrorLog);
        EXPECT_EQ(box, 0u) << "a box came: " << CopiedBoxText(FScreen, FX.Display(), box);
        if (box != 0) PressKey(FX.Display(), "Escape");
        ASSERT_TRUE(WaitFor([&] { return ProcessesMarked(FMarker).empty(); }));
        ASSERT_TRUE(WaitUntilNoWindow(FScreen, WindowCaptionStart));
        FInstalled.Command("");
    }
}

}  // namespace
