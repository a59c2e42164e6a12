// The built program kv as a user starts it: without a display it says why it cannot start; on a
// (virtual) screen it shows its window, and three starts in a row put the window where the start
// before left it, whether it was closed by the user, by the page's "Quit" or by a signal to end.

#include "tests/e2e_mainwin/mainwin_fixture.h"
#include "tests/e2e_mainwin/program_session.h"

#include "host/windows/program_registry_key.h"
#include "platform/registry/registry_file.h"
#include "tests/support/temp_dir.h"
#include "tests/support/x_session.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <csignal>
#include <chrono>
#include <optional>
#include <thread>

namespace {

using namespace std::chrono_literals;
using namespace kv::test;
namespace fs = std::filesystem;

constexpr const char* CaptionStart = "Kalvora 1.21 [";

// Waits until the window manager has placed the window in its steps and it stands still.
bool WaitUntilSettled(TScreen& screen, xcb_window_t window) {
    std::array<int, 4> previous{};
    return WaitFor([&] {
        auto now = screen.Geometry(window);
        bool settled = now == previous && now[2] > 0;
        previous = now;
        if (!settled) std::this_thread::sleep_for(400ms);
        return settled;
    });
}

// Moves the window as a user dragging it would and waits until it stands there.
bool MoveAndWait(TScreen& screen, xcb_window_t window, int left, int top) {
    screen.Move(window, left, top);
    return WaitFor([&] {
        const auto geometry = screen.Geometry(window);
        return geometry[0] == left && geometry[1] == top;
    });
}

// Left and top of the program window as the program's runs under dir stored them; -1 while none is
// stored.
std::array<int, 2> StoredWindowPlace(const TTempDir& dir) {
    const kv::platform::TRegistryFile registry(
        dir / "config" / "kalvora" / "registry" / "HKEY_CURRENT_USER.json", false);
    const std::string section = std::string(kv::host::SProgramRegistryKey) + "\\MainWindowPosition";
    std::array<int, 2> place{-1, -1};
    const char* names[] = {"Left", "Top"};
    for (int i = 0; i < 2; ++i)
        if (auto value = registry.ReadValue(section, names[i]); value && value->Type == kv::platform::REG_SZ)
            place[i] = std::atoi(value->Data.c_str());
    return place;
}

// What the program's runs left of the profile of the program window's browser (the first browser
// of a run, "kv0") in the temporary folder.
std::vector<std::string> WindowProfileFolders(const fs::path& tmp) {
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(tmp))
        if (entry.path().string().find("-browser-") != std::string::npos &&
            entry.path().string().find("/kv0") != std::string::npos)
            found.push_back(fs::relative(entry.path(), tmp).string());
    return found;
}

TEST(KvProgram, WithoutADisplayItSaysWhatItNeeds) {
    kv::test::TTempDir dir;
    TInstalledProgram installed(dir);
    TRun run = StartProgram(installed.Program(), {}, {"DISPLAY", "WAYLAND_DISPLAY"}, dir / "errors.txt");
    ASSERT_EQ(WaitForExit(run.Pid), 1);
    const std::string errors = kv::test::ReadWholeFile(run.ErrorLog);
    EXPECT_NE(errors.find("grafische Sitzung"), std::string::npos) << errors;
    EXPECT_NE(errors.find("xvfb-run"), std::string::npos) << errors;
}

TEST(KvProgram, ThreeStartsPutTheWindowWhereTheLastOneLeftIt) {
    kv::test::TXSession x;
    ASSERT_FALSE(x.Display().empty());
    kv::test::TTempDir dir;
    TInstalledProgram installed(dir);
    const std::string marker = RunMarker(dir);
    const std::vector<std::string> environment = ProgramEnvironment(dir, x.Display(), marker);
    TScreen screen(x.Display());

    struct TStep {
        int Left, Top;
        bool CloseWindow;
    } steps[] = {{120, 90, true}, {300, 200, false}, {40, 60, true}};
    std::optional<std::array<int, 2>> expected;
    for (const TStep& step : steps) {
        std::filesystem::remove(installed.UI() / "command.txt");
        // The window's browser starts before the program has set up its own windows; its caption
        // never reads as an address all the same.
        TCaptionWatch captions(x.Display());
        TRun run = StartProgram(installed.Program(), {}, environment, dir / "errors.txt");
        xcb_window_t window = 0;
        ASSERT_TRUE(WaitFor([&] {
            captions.Look();
            return (window = screen.FindWindow("Kalvora 1.21 [")) != 0;
        })) << kv::test::ReadWholeFile(run.ErrorLog);
        for (const std::string& address : captions.AddressesShown()) ADD_FAILURE() << "the caption read: " << address;
        // The window manager places a new window in steps; the test looks once it has settled.
        ASSERT_TRUE(WaitUntilSettled(screen, window));
        if (expected) {
            auto geometry = screen.Geometry(window);
            EXPECT_EQ(geometry[0], (*expected)[0]);
            EXPECT_EQ(geometry[1], (*expected)[1]);
        }
        ASSERT_TRUE(MoveAndWait(screen, window, step.Left, step.Top));
        auto moved = screen.Geometry(window);
        // The program follows the window's bounds about once a second: a window the user closes is
        // gone before the program could ask where it stood, so the test waits until it has stored
        // the new place.
        ASSERT_TRUE(WaitFor([&] { return StoredWindowPlace(dir) == std::array<int, 2>{moved[0], moved[1]}; }))
            << "stored: " << StoredWindowPlace(dir)[0] << "," << StoredWindowPlace(dir)[1] << "; moved: "
            << moved[0] << "," << moved[1];
        if (step.CloseWindow)
            screen.Close(window);
        else
            kv::test::WriteWholeFile(installed.UI() / "command.txt", "1 Quit");
        ASSERT_EQ(WaitForExit(run.Pid), 0) << kv::test::ReadWholeFile(run.ErrorLog);
        ASSERT_TRUE(WaitUntilNoWindow(screen, "Kalvora 1.21 ["));
        expected = std::array<int, 2>{moved[0], moved[1]};
        // No browser process of the run is left.
        EXPECT_TRUE(WaitFor([&] { return ProcessesMarked(marker).empty(); }));
    }
    EXPECT_TRUE(std::filesystem::exists(dir / "data" / "Kalvora" / "kalvora.kv"));
}

}  // namespace

namespace {

// A logout (SIGTERM), a closed terminal (SIGHUP) and Ctrl+C (SIGINT) close the program as the user
// closing its window does: the next start opens the project that was open, where the window stood,
// and the window's browser profile is not left in the temporary folder.
TEST(KvProgram, ASignalToEndClosesItAsTheUserWould) {
    kv::test::TXSession x;
    ASSERT_FALSE(x.Display().empty());
    kv::test::TTempDir dir;
    TInstalledProgram installed(dir);
    const std::string marker = RunMarker(dir);
    const std::vector<std::string> environment = ProgramEnvironment(dir, x.Display(), marker);
    TScreen screen(x.Display());

    struct TStep {
        int Signal;
        int Left, Top;
        const char* Project;
    } steps[] = {{SIGTERM, 120, 90, "Erste Firma.kv"}, {SIGHUP, 300, 200, "Zweite Firma.kv"},
                 {SIGINT, 40, 60, "Dritte Firma.kv"}};
    std::optional<std::array<int, 2>> expectedPlace;
    std::string expectedCaption;
    const auto startAndFindWindow = [&](TRun& run) {
        run = StartProgram(installed.Program(), {}, environment, dir / "errors.txt");
        xcb_window_t window = 0;
        EXPECT_TRUE(WaitFor([&] { return (window = screen.FindWindow(CaptionStart)) != 0; }))
            << ReadWholeFile(run.ErrorLog);
        if (window != 0) {
            EXPECT_TRUE(WaitUntilSettled(screen, window));
        }
        return window;
    };
    // The window first carries the caption of its start page, then, for a moment, the dashboard's
    // own title until the program names it: the caption is waited for, not read once.
    const auto checkRestored = [&](xcb_window_t window) {
        if (!expectedPlace) return;
        EXPECT_TRUE(WaitFor([&] { return screen.Title(window) == expectedCaption; }))
            << screen.Title(window) << " instead of " << expectedCaption;
        const auto geometry = screen.Geometry(window);
        EXPECT_EQ(geometry[0], (*expectedPlace)[0]);
        EXPECT_EQ(geometry[1], (*expectedPlace)[1]);
    };
    for (const TStep& step : steps) {
        SCOPED_TRACE(strsignal(step.Signal));
        TRun run;
        const xcb_window_t shown = startAndFindWindow(run);
        ASSERT_NE(shown, 0u);
        checkRestored(shown);

        // Another project, handed over by a second start, is the open one when the signal comes.
        const fs::path project = dir / step.Project;
        MakeProjectWithInvoice(project);
        TRun handOver = StartProgram(installed.Program(), {project.string()}, environment, dir / "handover.txt");
        ASSERT_EQ(WaitForExit(handOver.Pid), 1);
        const std::string caption = std::string(CaptionStart) + project.string() + "]";
        xcb_window_t window = 0;
        ASSERT_TRUE(WaitFor([&] { return (window = screen.FindWindow(caption)) != 0; }))
            << ReadWholeFile(run.ErrorLog);
        ASSERT_TRUE(WaitUntilSettled(screen, window));
        ASSERT_TRUE(MoveAndWait(screen, window, step.Left, step.Top));
        const auto moved = screen.Geometry(window);

        ASSERT_EQ(::kill(run.Pid, step.Signal), 0);
        EXPECT_EQ(WaitForExit(run.Pid), 0) << ReadWholeFile(run.ErrorLog);
        EXPECT_TRUE(WaitFor([&] { return ProcessesMarked(marker).empty(); }));
        ASSERT_TRUE(WaitUntilNoWindow(screen, CaptionStart));
        EXPECT_EQ(WindowProfileFolders(dir / "tmp"), std::vector<std::string>{});
        expectedPlace = std::array<int, 2>{moved[0], moved[1]};
        expectedCaption = caption;
    }
    TRun last;
    const xcb_window_t window = startAndFindWindow(last);
    ASSERT_NE(window, 0u);
    checkRestored(window);
    installed.Command("1 Quit");
    EXPECT_EQ(WaitForExit(last.Pid), 0) << ReadWholeFile(last.ErrorLog);
}

}  // namespace

namespace {

// When the display goes away, the process ends without its close sequence; the project that was
// open and the window's place still reach the next start.
TEST(KvProgram, ALostDisplayKeepsTheOpenProjectAndThePlaceForTheNextStart) {
    std::optional<kv::test::TXSession> x(std::in_place);
    ASSERT_FALSE(x->Display().empty());
    kv::test::TTempDir dir;
    TInstalledProgram installed(dir);
    const std::string marker = RunMarker(dir);
    std::optional<TScreen> screen(std::in_place, x->Display());
    TRun run = StartProgram(installed.Program(), {}, ProgramEnvironment(dir, x->Display(), marker),
                            dir / "errors.txt");
    xcb_window_t window = 0;
    ASSERT_TRUE(WaitFor([&] { return (window = screen->FindWindow(CaptionStart)) != 0; }))
        << ReadWholeFile(run.ErrorLog);
    ASSERT_TRUE(WaitUntilSettled(*screen, window));
    ASSERT_TRUE(MoveAndWait(*screen, window, 150, 100));
    const auto moved = screen->Geometry(window);
    // The switch to the handed-over project reads where the window stands.
    const fs::path project = dir / "Zweite Firma.kv";
    MakeProjectWithInvoice(project);
    TRun handOver = StartProgram(installed.Program(), {project.string()},
                                 ProgramEnvironment(dir, x->Display(), marker), dir / "handover.txt");
    ASSERT_EQ(WaitForExit(handOver.Pid), 1);
    const std::string caption = std::string(CaptionStart) + project.string() + "]";
    ASSERT_TRUE(WaitFor([&] { return screen->FindWindow(caption) != 0; })) << ReadWholeFile(run.ErrorLog);

    screen.reset();
    x.reset();
    EXPECT_TRUE(WaitForExit(run.Pid).has_value());
    EXPECT_TRUE(WaitFor([&] { return ProcessesMarked(marker).empty(); }));

    x.emplace();
    screen.emplace(x->Display());
    TRun next = StartProgram(installed.Program(), {}, ProgramEnvironment(dir, x->Display(), marker),
                             dir / "next.txt");
    ASSERT_TRUE(WaitFor([&] { return (window = screen->FindWindow(CaptionStart)) != 0; }))
        << ReadWholeFile(next.ErrorLog);
    ASSERT_TRUE(WaitUntilSettled(*screen, window));
    // The dashboard's own title stands until the program names the window.
    EXPECT_TRUE(WaitFor([&] { return screen->Title(window) == caption; }))
        << screen->Title(window) << " instead of " << caption;
    EXPECT_EQ(screen->Geometry(window)[0], moved[0]);
    EXPECT_EQ(screen->Geometry(window)[1], moved[1]);
    installed.Command("1 Quit");
    EXPECT_EQ(WaitForExit(next.Pid), 0) << ReadWholeFile(next.ErrorLog);
}

}  // namespace
