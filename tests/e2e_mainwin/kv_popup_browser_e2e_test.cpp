// A pop-up whose browser cannot start, with the built program kv on a virtual screen: the user sees
// "Edge not exists", and the program ends as after "Beenden" given in a pop-up, so the main page asks
// first about what was typed and not saved. The browser is installed and the program window's
// browser runs; only browsers started after the window came up fail (a mount namespace of the run
// puts a program that ends at once over the browser program). A pop-up whose browser started and
// whose window the user closed at once is no such failure. Clicks, keys and the text read are the
// user's (xdotool, the clipboard).

#include "tests/e2e_mainwin/program_session.h"

#include "tests/support/temp_dir.h"
#include "tests/support/x_session.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace kv::test;
namespace fs = std::filesystem;

constexpr const char* BrowserProgram = "/usr/lib/chromium/chromium";
constexpr const char* WindowCaptionStart = "Kalvora 1.21 [";
constexpr const char* BoxCaption = "Kalvora";
constexpr const char* Question = "\u00c4nderungen nicht gespeichert";

// The first line the browser program writes for "--version".
std::string BrowserVersionLine() {
    std::string line;
    if (FILE* out = ::popen((std::string(BrowserProgram) + " --version 2>/dev/null").c_str(), "r")) {
        char buffer[256];
        if (std::fgets(buffer, sizeof buffer, out)) line = buffer;
        ::pclose(out);
    }
    return line.substr(0, line.find('\n'));
}

class KvPopupBrowser : public ::testing::Test, protected TProgramOnScreen {
protected:
    KvPopupBrowser() {
        // The version of the failing browser is remembered in a cache of the test's own.
        FEnvironment.push_back("XDG_CACHE_HOME=" + (FDir / "cache").string());
        // Installed and of the right version, the browser ends as soon as it is started.
        const std::string version = BrowserVersionLine();
        EXPECT_FALSE(version.empty());
        WriteWholeFile(FDir / "failing-browser",
                       "#!/bin/sh\nif [ \"$1\" = --version ]; then echo '" + version + "'; exit 0; fi\nexit 1\n");
        fs::permissions(FDir / "failing-browser", fs::perms::owner_all);
    }
    // Starts the program, waits for its window to show the dashboard and lets every later browser
    // start fail; 0 when the window or its dashboard did not come.
    xcb_window_t StartWithFailingPopUps() {
        const xcb_window_t window = StartAndShowTheDashboard();
        if (window == 0) return 0;
        EXPECT_TRUE(RunInNamespaceOf(FRun, "mount --bind " + (FDir / "failing-browser").string() + " " + BrowserProgram));
        return window;
    }
    // Starts the program and waits for its window to show the dashboard; 0 when it did not come.
    // Each wait holds the next step: a click into a window that is not there lands anywhere.
    xcb_window_t StartAndShowTheDashboard() {
        FRun = StartInMountNamespace(FInstalled.Program(), "true", FEnvironment, FDir / "errors.txt");
        xcb_window_t window = 0;
        if (!WaitFor([&] { return (window = FScreen.FindWindow(WindowCaptionStart)) != 0; })) {
            ADD_FAILURE() << "no program window; still running: " << Runs() << "\n"
                          << ReadWholeFile(FRun.ErrorLog);
            return 0;
        }
        // The window carries the program's caption from its first moment; its page comes later. The
        // page's title comes with its head, before its body is laid out: the user clicks once the page
        // shows its heading, and a click before then would meet no link and no field.
        if (!WaitFor([&] { return FScreen.PageTitle(window) == "Dashboard"; })) {
            ADD_FAILURE() << "the page's title: " << FScreen.PageTitle(window) << "\n"
                          << ReadWholeFile(FRun.ErrorLog);
            return 0;
        }
        std::string heading;
        if (!WaitForDashboardHeading(FScreen, FX.Display(), window, heading)) {
            ADD_FAILURE() << "copied: " << ::testing::PrintToString(heading) << "\n"
                          << ReadWholeFile(FRun.ErrorLog);
            return 0;
        }
        return window;
    }
    // A point of the bar along the bottom of the page: its left half is the link "Vorschau", its
    // right half the note field.
    void ClickBottomBar(xcb_window_t window, bool right) {
        const auto geometry = FScreen.Geometry(window);
        ClickAt(FX.Display(), geometry[0] + geometry[2] * (right ? 3 : 1) / 4, geometry[1] + geometry[3] - 40);
    }
    // The message box, shown alone: its title is the program's name, nothing more, and the program
    // made it (a pop-up of the program's pages is the browser's window and may carry the same title).
    xcb_window_t Box() {
        for (xcb_window_t window : FScreen.FindWindows(BoxCaption))
            if (FScreen.Title(window) == BoxCaption && FScreen.ProcessOf(window) == FRun.Pid) return window;
        return 0;
    }
    // A pop-up beside the program window as the user sees it: a window of the program's that holds
    // the window of the pop-up's browser; 0 while there is none.
    xcb_window_t PopUpBeside(xcb_window_t programWindow) {
        for (xcb_window_t window : FScreen.FindWindows(""))
            if (window != programWindow && FScreen.HeldProcessOf(window) != 0) return window;
        return 0;
    }
    // The user clicks "Vorschau", reads the box and closes it with Escape (the copy left the focus
    // in its text, which keeps Return).
    void OpenPreviewAndAnswerTheBox(xcb_window_t window) {
        ClickBottomBar(window, false);
        xcb_window_t box = 0;
        ASSERT_TRUE(WaitFor([&] { return (box = Box()) != 0; })) << ReadWholeFile(FRun.ErrorLog);
        EXPECT_EQ(CopiedBoxText(FScreen, FX.Display(), box), "Edge not exists");
        PressKey(FX.Display(), "Escape");
        ASSERT_TRUE(WaitFor([&] { return Box() == 0; }));
    }
    // The main page's question, read from the top of the page as it comes up.
    bool MainPageAsks(xcb_window_t window) {
        return WaitFor([&] { return (FCopied = CopiedParagraph(FScreen, FX.Display(), window)) == Question; });
    }
    bool Runs() { return ::waitpid(FRun.Pid, nullptr, WNOHANG) == 0; }

    TRun FRun;
    std::string FCopied;
};

TEST_F(KvPopupBrowser, WithNothingUnsavedTheProgramEndsAfterTheBox) {
    ASSERT_FALSE(FX.Display().empty());
    const xcb_window_t window = StartWithFailingPopUps();
    ASSERT_NE(window, 0u);
    ASSERT_NO_FATAL_FAILURE(OpenPreviewAndAnswerTheBox(window));
    EXPECT_EQ(WaitForExit(FRun.Pid), 0) << ReadWholeFile(FRun.ErrorLog);
}

TEST_F(KvPopupBrowser, TheMainPageAsksAboutUnsavedChangesAndTheAnswerCounts) {
    ASSERT_FALSE(FX.Display().empty());
    const xcb_window_t window = StartWithFailingPopUps();
    ASSERT_NE(window, 0u);
    ClickBottomBar(window, true);
    ASSERT_TRUE(WaitFor([&] { return NoteShowsFocus(FScreen, window); })) << "the note shows no focus";
    EXPECT_EQ(std::system(("DISPLAY=" + FX.Display() + " xdotool type --delay 50 Notiz").c_str()), 0);

    // The user stays: the program runs on with its window.
    ASSERT_NO_FATAL_FAILURE(OpenPreviewAndAnswerTheBox(window));
    ASSERT_TRUE(MainPageAsks(window)) << "copied: " << ::testing::PrintToString(FCopied) << "\n" << ReadWholeFile(FRun.ErrorLog);
    const auto geometry = FScreen.Geometry(window);
    ClickAt(FX.Display(), geometry[0] + geometry[2] / 4, geometry[1] + 140);
    ASSERT_TRUE(WaitFor([&] { return CopiedParagraph(FScreen, FX.Display(), window) != Question; }));
    EXPECT_TRUE(Runs());
    EXPECT_EQ(FScreen.FindWindow(WindowCaptionStart), window);

    // The next try, and the user lets the note go: the program ends.
    ASSERT_NO_FATAL_FAILURE(OpenPreviewAndAnswerTheBox(window));
    ASSERT_TRUE(MainPageAsks(window)) << "copied: " << ::testing::PrintToString(FCopied) << "\n" << ReadWholeFile(FRun.ErrorLog);
    ClickAt(FX.Display(), geometry[0] + geometry[2] * 3 / 4, geometry[1] + 140);
    EXPECT_EQ(WaitForExit(FRun.Pid), 0) << ReadWholeFile(FRun.ErrorLog);
}

// The user clicks "Vorschau" and closes the pop-up the moment its window shows, before its page is
// there, three times: each is a close like any other, with no box and no end of the program. The
// next pop-up shows and closes, and the program window stays.
TEST_F(KvPopupBrowser, APopUpClosedTheMomentItsWindowShowsIsClosedAndTheProgramStays) {
    ASSERT_FALSE(FX.Display().empty());
    const xcb_window_t window = StartAndShowTheDashboard();
    ASSERT_NE(window, 0u);
    for (int round = 1; round <= 3; ++round) {
        ClickBottomBar(window, false);
        // Looked for far more often than a person could, so the close comes as the window shows.
        xcb_window_t popUp = 0;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while ((popUp = PopUpBeside(window)) == 0 && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ASSERT_NE(popUp, 0u) << "round " << round << (Box() != 0 ? ", a box of the program stands" : "")
                             << (Runs() ? "" : ", the program has ended") << "\n" << ReadWholeFile(FRun.ErrorLog);
        FScreen.Close(popUp);
        ASSERT_TRUE(WaitFor([&] { return PopUpBeside(window) == 0; })) << "round " << round;
    }
    // A box would have come the moment a creation failed; by the time the next pop-up shows, none has.
    ClickBottomBar(window, false);
    xcb_window_t popUp = 0;
    ASSERT_TRUE(WaitFor([&] { return (popUp = PopUpBeside(window)) != 0; })) << ReadWholeFile(FRun.ErrorLog);
    EXPECT_EQ(Box(), 0u) << ReadWholeFile(FRun.ErrorLog);
    // Closed as it stands then (the browser may show a window on its way that goes by itself).
    ASSERT_TRUE(WaitFor([&] {
        if (const xcb_window_t shown = PopUpBeside(window)) {
            FScreen.Close(shown);
            return false;
        }
        return true;
    }));
    EXPECT_TRUE(Runs());
    EXPECT_EQ(FScreen.FindWindow(WindowCaptionStart), window);
    EXPECT_EQ(Box(), 0u);
}

}  // namespace
