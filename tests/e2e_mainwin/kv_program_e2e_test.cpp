// The built program kv as a user starts it: without a display it says why it cannot start; on a
// (virtual) screen it shows its window, and three starts in a row put the window where the start
// before left it, whether it was closed by the user or by the page's "Quit".

#include "tests/e2e_mainwin/program_session.h"
#include "tests/support/temp_dir.h"
#include "tests/support/x_session.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <chrono>
#include <optional>
#include <thread>

namespace {

using namespace std::chrono_literals;
using namespace kv::test;

TEST(KvProgram, WithoutADisplayItSaysWhatItNeeds) {
    kv::test::TTempDir dir;
    TInstalledProgram installed(dir);
    TRun run = StartProgram(installed.Program(), {}, {"DISPLAY", "WAYLAND_DISPLAY"}, dir / "errors.txt");
    ASSERT_EQ(WaitForExit(run.Pid, 30s), 1);
    const std::string errors = kv::test::ReadWholeFile(run.ErrorLog);
    EXPECT_NE(errors.find("grafische Sitzung"), std::string::npos) << errors;
    EXPECT_NE(errors.find("xvfb-run"), std::string::npos) << errors;
}

TEST(KvProgram, ThreeStartsPutTheWindowWhereTheLastOneLeftIt) {
    kv::test::TXSession x;
    ASSERT_FALSE(x.Display().empty());
    kv::test::TTempDir dir;
    TInstalledProgram installed(dir);
    const std::string marker =
        "KV_E2E_MARK=" + std::to_string(::getpid()) + "-" + dir.Path().filename().string();
    const std::vector<std::string> environment = ProgramEnvironment(dir, x.Display(), marker);
    TScreen screen(x.Display());

    struct TStep {
        int Left, Top;
        bool CloseWindow;
    } steps[] = {{120, 90, true}, {300, 200, false}, {40, 60, true}};
    std::optional<std::array<int, 2>> expected;
    for (const TStep& step : steps) {
        std::filesystem::remove(installed.UI() / "command.txt");
        TRun run = StartProgram(installed.Program(), {}, environment, dir / "errors.txt");
        xcb_window_t window = 0;
        ASSERT_TRUE(WaitFor([&] { return (window = screen.FindWindow("Kalvora 1.21 [")) != 0; }))
            << kv::test::ReadWholeFile(run.ErrorLog);
        // The window manager places a new window in steps; the test looks once it has settled.
        std::array<int, 4> previous{};
        ASSERT_TRUE(WaitFor([&] {
            auto now = screen.Geometry(window);
            bool settled = now == previous && now[2] > 0;
            previous = now;
            if (!settled) std::this_thread::sleep_for(400ms);
            return settled;
        }));
        if (expected) {
            auto geometry = screen.Geometry(window);
            EXPECT_EQ(geometry[0], (*expected)[0]);
            EXPECT_EQ(geometry[1], (*expected)[1]);
        }
        screen.Move(window, step.Left, step.Top);
        ASSERT_TRUE(WaitFor([&] {
            auto g = screen.Geometry(window);
            return g[0] == step.Left && g[1] == step.Top;
        }));
        auto moved = screen.Geometry(window);
        // The program follows the window's bounds about once a second; a loaded machine may answer
        // a round or two late.
        std::this_thread::sleep_for(4500ms);
        if (step.CloseWindow)
            screen.Close(window);
        else
            kv::test::WriteWholeFile(installed.UI() / "command.txt", "1 Quit");
        ASSERT_EQ(WaitForExit(run.Pid), 0) << kv::test::ReadWholeFile(run.ErrorLog);
        expected = std::array<int, 2>{moved[0], moved[1]};
        // No browser process of the run is left.
        EXPECT_TRUE(WaitFor([&] { return ProcessesMarked(marker).empty(); }, 30s));
    }
    EXPECT_TRUE(std::filesystem::exists(dir / "data" / "Kalvora" / "kalvora.kv"));
}

}  // namespace
