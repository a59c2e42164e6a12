// The built program kv as a user starts it: without a display it says why it cannot start; on a
// (virtual) screen it shows its window, and three starts in a row put the window where the start
// before left it, whether it was closed by the user or by the page's "Quit".

#include "tests/e2e_mainwin/mainwin_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/x_session.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>

namespace {

using namespace std::chrono_literals;

// The program installed in a folder of its own, with the fixture UI folder beside it.
class TInstalledProgram {
public:
    explicit TInstalledProgram(const kv::test::TTempDir& dir) : FFolder(dir / "program") {
        std::filesystem::create_directories(FFolder);
        std::filesystem::copy_file(KV_PROGRAM, FFolder / "kv");
        kv::test::CopyFixtureUI(FFolder / "kv_web");
    }
    std::filesystem::path Program() const { return FFolder / "kv"; }
    std::filesystem::path UI() const { return FFolder / "kv_web"; }

private:
    std::filesystem::path FFolder;
};

struct TRun {
    pid_t Pid = -1;
    std::filesystem::path ErrorLog;
};

TRun Start(const std::filesystem::path& program, const std::vector<std::string>& environment,
           const std::filesystem::path& errorLog) {
    TRun run{::fork(), errorLog};
    if (run.Pid == 0) {
        for (const auto& entry : environment) {
            auto eq = entry.find('=');
            if (eq == std::string::npos)
                ::unsetenv(entry.c_str());
            else
                ::setenv(entry.substr(0, eq).c_str(), entry.substr(eq + 1).c_str(), 1);
        }
        int log = ::open(errorLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(log, 2);
        ::execl(program.c_str(), "kv", nullptr);
        ::_exit(127);
    }
    return run;
}

// The exit code, or nullopt when the program did not end within the cap.
std::optional<int> WaitForExit(pid_t pid, std::chrono::seconds cap = 90s) {
    const auto end = std::chrono::steady_clock::now() + cap;
    int status = 0;
    while (std::chrono::steady_clock::now() < end) {
        if (::waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::this_thread::sleep_for(50ms);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return std::nullopt;
}

// The window manager's view of the screen, through a connection of the test's own.
class TScreen {
public:
    explicit TScreen(const std::string& display) : FConnection(xcb_connect(display.c_str(), nullptr)) {
        FRoot = xcb_setup_roots_iterator(xcb_get_setup(FConnection)).data->root;
    }
    ~TScreen() { xcb_disconnect(FConnection); }

    // The client window whose title starts with prefix; 0 when there is none.
    xcb_window_t FindWindow(const std::string& prefix) {
        for (xcb_window_t window : Property(FRoot, Atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW)) {
            std::string title = Text(window, Atom("_NET_WM_NAME"), Atom("UTF8_STRING"));
            if (title.starts_with(prefix)) return window;
        }
        return 0;
    }
    // Left and top of the window's contents on the screen, width and height.
    std::array<int, 4> Geometry(xcb_window_t window) {
        auto* geometry = xcb_get_geometry_reply(FConnection, xcb_get_geometry(FConnection, window), nullptr);
        auto* place = xcb_translate_coordinates_reply(
            FConnection, xcb_translate_coordinates(FConnection, window, FRoot, 0, 0), nullptr);
        std::array<int, 4> result{place ? place->dst_x : -1, place ? place->dst_y : -1,
                                  geometry ? geometry->width : -1, geometry ? geometry->height : -1};
        std::free(geometry);
        std::free(place);
        return result;
    }
    // Asks the window manager to move the window, as a user dragging it would.
    void Move(xcb_window_t window, int left, int top) {
        SendToWindowManager(window, Atom("_NET_MOVERESIZE_WINDOW"),
                            {static_cast<std::uint32_t>(10 /*static gravity*/ | (1 << 8) | (1 << 9)),
                             static_cast<std::uint32_t>(left), static_cast<std::uint32_t>(top), 0, 0});
    }
    void Close(xcb_window_t window) {
        SendToWindowManager(window, Atom("_NET_CLOSE_WINDOW"), {0, 2, 0, 0, 0});
    }

private:
    xcb_atom_t Atom(const char* name) {
        auto* reply = xcb_intern_atom_reply(
            FConnection, xcb_intern_atom(FConnection, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
            nullptr);
        xcb_atom_t atom = reply ? reply->atom : XCB_ATOM_NONE;
        std::free(reply);
        return atom;
    }
    std::vector<std::uint32_t> Property(xcb_window_t window, xcb_atom_t property, xcb_atom_t type) {
        std::vector<std::uint32_t> values;
        auto* reply = xcb_get_property_reply(
            FConnection, xcb_get_property(FConnection, 0, window, property, type, 0, 4096), nullptr);
        if (reply && reply->format == 32) {
            auto* data = static_cast<std::uint32_t*>(xcb_get_property_value(reply));
            values.assign(data, data + xcb_get_property_value_length(reply) / 4);
        }
        std::free(reply);
        return values;
    }
    std::string Text(xcb_window_t window, xcb_atom_t property, xcb_atom_t type) {
        auto* reply = xcb_get_property_reply(
            FConnection, xcb_get_property(FConnection, 0, window, property, type, 0, 4096), nullptr);
        std::string text;
        if (reply)
            text.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                        xcb_get_property_value_length(reply));
        std::free(reply);
        return text;
    }
    void SendToWindowManager(xcb_window_t window, xcb_atom_t type, std::array<std::uint32_t, 5> data) {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = type;
        for (int i = 0; i < 5; ++i) event.data.data32[i] = data[i];
        xcb_send_event(FConnection, 0, FRoot,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&event));
        xcb_flush(FConnection);
    }

    xcb_connection_t* FConnection;
    xcb_window_t FRoot = 0;
};

bool WaitFor(const std::function<bool()>& done, std::chrono::seconds cap = 90s) {
    const auto end = std::chrono::steady_clock::now() + cap;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(100ms);
    }
    return true;
}

// Processes that still carry the marker of one test's program runs in their environment.
std::vector<pid_t> ProcessesMarked(const std::string& marker) {
    std::vector<pid_t> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::string environment;
        try {
            environment = kv::test::ReadWholeFile(entry.path() / "environ");
        } catch (...) {
            continue;
        }
        if (environment.find(marker) != std::string::npos) found.push_back(std::stoi(name));
    }
    return found;
}

TEST(KvProgram, WithoutADisplayItSaysWhatItNeeds) {
    kv::test::TTempDir dir;
    TInstalledProgram installed(dir);
    TRun run = Start(installed.Program(), {"DISPLAY", "WAYLAND_DISPLAY"}, dir / "errors.txt");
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
    std::filesystem::create_directories(dir / "tmp");
    const std::vector<std::string> environment = {"DISPLAY=" + x.Display(),
                                                  "QT_QPA_PLATFORM=xcb",
                                                  "XDG_CONFIG_HOME=" + (dir / "config").string(),
                                                  "XDG_DATA_HOME=" + (dir / "data").string(),
                                                  "XDG_DATA_DIRS=" + (dir / "none").string(),
                                                  "TMPDIR=" + (dir / "tmp").string(),
                                                  "XDG_RUNTIME_DIR=" + (dir / "runtime").string(),
                                                  marker};
    std::filesystem::create_directories(dir / "runtime");
    std::filesystem::permissions(dir / "runtime", std::filesystem::perms::owner_all);
    TScreen screen(x.Display());

    struct TStep {
        int Left, Top;
        bool CloseWindow;
    } steps[] = {{120, 90, true}, {300, 200, false}, {40, 60, true}};
    std::optional<std::array<int, 2>> expected;
    for (const TStep& step : steps) {
        std::filesystem::remove(installed.UI() / "command.txt");
        TRun run = Start(installed.Program(), environment, dir / "errors.txt");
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
        // The program follows the window's bounds about once a second.
        std::this_thread::sleep_for(2500ms);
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
