// Runs of the built program kv as a user starts it, and the window manager's view of them.
#include "tests/e2e_mainwin/program_session.h"

#include "tests/e2e_mainwin/mainwin_fixture.h"
#include "tests/support/child_end.h"
#include "tests/support/environment.h"

#include "base/process_start_time.h"
#include "platform/ipc/local_message_socket.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

namespace kv::test {

using namespace std::chrono_literals;

// The folder is made first because copy_file creates no parent, and copy_file throws when its
// target exists, so a temporary folder takes one installed program.
TInstalledProgram::TInstalledProgram(const TTempDir& dir) : FFolder(dir / "program") {
    std::filesystem::create_directories(FFolder);
    std::filesystem::copy_file(KV_PROGRAM, FFolder / "kv");
    CopyFixtureUI(FFolder / "kv_web");
}

void TInstalledProgram::Command(const std::string& text) const {
    WriteWholeFile(UI() / "command.txt", text);
}

// Forks, lets the child set up its environment and log, and returns to the test at once with the
// child's number, or -1 when the fork failed. An entry with an equals sign sets a variable and one
// without removes it: "DISPLAY=:7" splits at position 7 into DISPLAY and ":7". The first equals
// sign decides, so a value may contain more of them. The caller has to collect the child, for
// instance with WaitForExit.
TRun StartProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                  const std::vector<std::string>& environment, const std::filesystem::path& errorLog) {
    // Taken before the fork, since getpid in the child would give the child's own number and not
    // the test's.
    const pid_t test = ::getpid();
    TRun run{::fork(), errorLog};
    if (run.Pid == 0) {
        EndWithTheTest(test);
        for (const auto& entry : environment) {
            auto eq = entry.find('=');
            if (eq == std::string::npos)
                ::unsetenv(entry.c_str());
            else
                ::setenv(entry.substr(0, eq).c_str(), entry.substr(eq + 1).c_str(), 1);
        }
        // Standard error alone goes to the log, and a second start with the same path empties what
        // the first one wrote. When execv fails the child leaves with 127, through _exit, so that
        // the exit handlers copied from the test program do not run twice.
        int log = ::open(errorLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(log, 2);
        // The first argument is "kv" whatever program is started. The pointers lead into the
        // caller's strings, which stay alive until execv replaces the process.
        std::vector<char*> argv{const_cast<char*>("kv")};
        for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    return run;
}

// Returns the exit code, -1 when a signal ended the process, or nothing when the cap ran out; in
// that last case the process is killed and collected, so no zombie stays. The pid must be a child
// of the test not yet waited for, as waitpid would otherwise not return it and the whole cap would
// pass.
std::optional<int> WaitForExit(pid_t pid, std::chrono::seconds cap) {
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

// The condition is tested before the clock, so it runs at least once even with a cap of zero. A
// call in progress is not cut short: a condition that itself waits two seconds can end that much
// after the cap.
bool WaitFor(const std::function<bool()>& done, std::chrono::seconds cap) {
    const auto end = std::chrono::steady_clock::now() + cap;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(100ms);
    }
    return true;
}

// The process number separates test programs running at once, and the folder name separates the
// sessions within one of them. Child processes inherit the variable, which is how ProcessesMarked
// finds helpers as well as the program itself.
std::string RunMarker(const TTempDir& dir) {
    return "KV_E2E_MARK=" + std::to_string(::getpid()) + "-" + dir.Path().filename().string();
}

// Sends configuration, data, temporary and runtime files into the test's own folder, so that a run
// neither reads nor changes those of the user who runs the tests.
std::vector<std::string> ProgramEnvironment(const TTempDir& dir, const std::string& display,
                                            const std::string& marker) {
    for (const char* folder : {"tmp", "runtime"}) std::filesystem::create_directories(dir / folder);
    // A runtime folder has to be closed to other users, and create_directories leaves the rights
    // to the umask, so they are set outright.
    std::filesystem::permissions(dir / "runtime", std::filesystem::perms::owner_all);
    return {"DISPLAY=" + display,
            "QT_QPA_PLATFORM=xcb",
            "XDG_CONFIG_HOME=" + (dir / "config").string(),
            "XDG_DATA_HOME=" + (dir / "data").string(),
            "XDG_DATA_DIRS=" + (dir / "none").string(),
            "TMPDIR=" + (dir / "tmp").string(),
            "XDG_RUNTIME_DIR=" + (dir / "runtime").string(),
            marker};
}

// The words after the script become its parameters: "sh" is $0 and the program path is $1, so "$@"
// expands to the path alone, even with spaces in it. Both unshare and exec replace their process,
// so the returned Pid ends up being the program's. A failing prepare command keeps the program
// from starting, and the root mapping lets an ordinary user mount.
TRun StartInMountNamespace(const std::filesystem::path& program, const std::string& prepare,
                           const std::vector<std::string>& environment, const std::filesystem::path& errorLog) {
    return StartProgram("/usr/bin/unshare",
                        {"--map-root-user", "--mount", "sh", "-c", prepare + " && exec \"$@\"", "sh", program.string()},
                        environment, errorLog);
}

// The command stands between single quotes in the shell line and so must contain none itself. The
// run must still be alive, since its namespaces are reached through its Pid.
bool RunInNamespaceOf(const TRun& run, const std::string& command) {
    const std::string call = "nsenter --target " + std::to_string(run.Pid) +
                             " --user --mount --preserve-credentials sh -c '" + command + "'";
    return std::system(call.c_str()) == 0;
}

// Adds the processes whose environment carries the marker to those found by earlier calls, then
// drops the ended ones and returns the rest in ascending order of pid. Remembering them keeps a
// process in the result even when its environment can no longer be read or no longer shows the
// marker.
std::vector<pid_t> ProcessesMarked(const std::string& marker) {
    // The marked processes seen so far, each with its start time, for the rest of the test program.
    static std::mutex seenLock;
    static std::map<std::string, std::map<pid_t, std::string>> seenMarked;
    std::lock_guard lock(seenLock);
    std::map<pid_t, std::string>& seen = seenMarked[marker];
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        // Processes are the entries of /proc with purely numeric names; this also makes the later
        // stoi sound.
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::string environment;
        try {
            environment = ReadWholeFile(entry.path() / "environ");
        } catch (...) {
            // Reading fails for processes of other users and for those that ended since the
            // listing, so neither may stop the search.
            continue;
        }
        const pid_t pid = std::stoi(name);
        if (environment.find(marker) == std::string::npos) continue;
        // An empty start time means there is nothing to tell this process from a later one with
        // the same number, so it is not remembered.
        if (const std::string since = kv::base::ProcessStartTime(pid); !since.empty()) seen[pid] = since;
    }
    std::vector<pid_t> found;
    for (auto process = seen.begin(); process != seen.end();) {
        // A pid can be given out again after its process ends. The start time then differs from
        // the remembered one, and the stranger is neither reported nor, in the session's
        // destructor, killed.
        if (kv::base::ProcessStartTime(process->first) != process->second) {
            process = seen.erase(process);
            continue;
        }
        found.push_back(process->first);
        ++process;
    }
    return found;
}

// The kernel ends each argument with a zero byte, so kv with one argument x comes back as "kv x "
// with a space at the end. A process that is gone gives an empty string.
std::string CommandLineOf(pid_t pid) {
    std::string line;
    try {
        line = ReadWholeFile("/proc/" + std::to_string(pid) + "/cmdline");
    } catch (...) {
        return {};
    }
    for (char& c : line)
        if (c == '\0') c = ' ';
    return line;
}

// The key is in xdotool's notation, such as ctrl+c, and goes to whichever window has the focus. A
// failure is recorded with the command while the test goes on.
void PressKey(const std::string& display, const std::string& key) {
    const std::string command = "DISPLAY=" + display + " xdotool key " + key;
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

// The text is put between single quotes for the shell, so it must not contain one.
void TypeText(const std::string& display, const std::string& text) {
    const std::string command = "DISPLAY=" + display + " xdotool type --delay 30 '" + text + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

// The coordinates count from the screen's corner, so callers add a window's position from
// Geometry. The clicks follow each other by 80 ms, close enough to pass as one double or triple
// click.
void ClickAt(const std::string& display, int x, int y, int count) {
    const std::string command = "DISPLAY=" + display + " xdotool mousemove " + std::to_string(x) + " " +
                                std::to_string(y) + " click --repeat " + std::to_string(count) + " --delay 80 1";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

// Each member is built from earlier ones: the marker from the folder, the environment from folder,
// display and marker. Members are initialised in the order of their declaration, so the class must
// declare them in this order.
TProgramOnScreen::TProgramOnScreen(bool windowManager)
    : FX(1600, 1000, windowManager),
      FInstalled(FDir),
      FMarker(RunMarker(FDir)),
      FEnvironment(ProgramEnvironment(FDir, FX.Display(), FMarker)),
      FScreen(FX.Display()) {
    // Called for its side effect: a runtime folder outside the session's own is noted now, so the
    // destructor removes it even if no test asks for it.
    RuntimeFolder();
}

// The processes are killed before their folders are removed. Errors go into a code that is
// ignored, because an exception leaving a destructor would end the test program; removing the
// parent simply fails while something else is in it.
TProgramOnScreen::~TProgramOnScreen() {
    for (pid_t pid : ProcessesMarked(FMarker)) ::kill(pid, SIGKILL);
    for (const std::filesystem::path& folder : FShortRuntimeFolders) {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
        // The user's folder in /tmp that holds it goes too once nothing is left in it.
        std::filesystem::remove(folder.parent_path(), ec);
    }
}

// Asks the program's own code for the folder, with XDG_RUNTIME_DIR set as the program gets it, so
// that test and program arrive at the same path.
std::filesystem::path TProgramOnScreen::RuntimeFolder() {
    std::optional<std::string> runtime;
    for (const std::string& entry : FEnvironment)
        if (entry.rfind("XDG_RUNTIME_DIR=", 0) == 0) runtime = entry.substr(entry.find('=') + 1);
    TScopedEnvironment runs({{"XDG_RUNTIME_DIR", runtime}});
    const std::filesystem::path folder = kv::platform::UserRuntimeFolder();
    // The slash at the end of the prefix keeps a neighbour apart: with the session in /tmp/ab, the
    // folder /tmp/abc/run does not count as inside it.
    if (folder.string().rfind(FDir.Path().string() + "/", 0) != 0) FShortRuntimeFolders.insert(folder);
    return folder;
}

// Waits until one window of the process has been both active and topmost for 500 ms without a
// break, and returns it, or 0 when the wait runs out. If the box comes to the front at 0 ms and
// loses its place at 300 ms, the count starts afresh when it returns.
xcb_window_t WaitForBoxTakingKeys(TScreen& screen, pid_t pid) {
    constexpr auto deafTime = std::chrono::milliseconds(500);
    xcb_window_t box = 0;
    std::chrono::steady_clock::time_point inFrontSince;
    const bool takesKeys = WaitFor([&] {
        const auto windows = screen.WindowsOfProcess(pid);
        // The process may show other windows too (the program window, beneath the box).
        const xcb_window_t window = screen.ActiveWindow();
        if (window == 0 || std::find(windows.begin(), windows.end(), window) == windows.end() ||
            screen.TopWindow() != window) {
            box = 0;
            return false;
        }
        // A different box starts its own count, so the time of one box is not credited to the
        // next.
        if (window != box) {
            box = window;
            inFrontSince = std::chrono::steady_clock::now();
        }
        return std::chrono::steady_clock::now() - inFrontSince >= deafTime;
    });
    return takesKeys ? box : 0;
}

bool WaitUntilNoWindow(TScreen& screen, const std::string& prefix) {
    return WaitFor([&] { return screen.FindWindow(prefix) == 0; });
}

// Three clicks in the middle of the window, top pixels below its upper edge, select the paragraph
// there. The wait ends with the first clipboard text that is not empty, and if none comes the
// result is empty.
std::string CopiedParagraph(TScreen& screen, const std::string& display, xcb_window_t window, int top,
                            std::chrono::seconds wait) {
    const auto geometry = screen.Geometry(window);
    ClickAt(display, geometry[0] + geometry[2] / 2, geometry[1] + top, 3);
    PressKey(display, "ctrl+c");
    std::string text;
    WaitFor([&] { return !(text = screen.ClipboardText()).empty(); }, wait);
    // A paragraph copied from a page ends with line breaks, which are no part of its text.
    while (text.ends_with('\n') || text.ends_with('\r')) text.pop_back();
    return text;
}

bool WaitForDashboardHeading(TScreen& screen, const std::string& display, xcb_window_t window,
                             std::string& copied) {
    // The heading's height below the window's top.
    constexpr int headingTop = 48;
    // Each round clicks and copies again, because a click made before the page was drawn selects
    // nothing. The last text copied stays in the caller's string, where a failing test can show
    // it.
    return WaitFor([&] {
        return (copied = CopiedParagraph(screen, display, window, headingTop, std::chrono::seconds(2))) ==
               "\u00dcbersicht";
    });
}

bool NoteShowsFocus(TScreen& screen, xcb_window_t window) {
    // The colour of a focused note (dashboard.html), read near its lower right corner, away from its
    // text and from the pointer that clicked into it.
    constexpr std::uint32_t focusedNote = 0xfff3c4;
    // Geometry gives left, top, width and height: for a note at 100,50 of size 300x200 the pixel
    // read is 388,238.
    const auto place = screen.Geometry(window);
    return screen.Colour(place[0] + place[2] - 12, place[1] + place[3] - 12) == focusedNote;
}

// The height of the text in the box is not known, so clicks go down in steps of 6 pixels until the
// clipboard changes, sparing the lowest 50 pixels. A box 120 high gets up to ten tries, at 10, 16
// and so on to 64, each waiting about two seconds. Success means a text different from the one
// before, so the clipboard must not already hold the box's text.
std::string CopiedBoxText(TScreen& screen, const std::string& display, xcb_window_t box) {
    const auto geometry = screen.Geometry(box);
    const std::string before = screen.ClipboardText();
    for (int top = 10; top < geometry[3] - 50; top += 6) {
        ClickAt(display, geometry[0] + geometry[2] / 2, geometry[1] + top, 3);
        PressKey(display, "ctrl+c");
        std::string text;
        if (WaitFor([&] { return (text = screen.ClipboardText()) != before; }, std::chrono::seconds(2))) return text;
    }
    ADD_FAILURE() << "nothing copied from the box at " << geometry[0] << "," << geometry[1] << " size "
                  << geometry[2] << "x" << geometry[3];
    return "";
}

TScreen::TScreen(const std::string& display) : FConnection(xcb_connect(display.c_str(), nullptr)) {
    FRoot = xcb_setup_roots_iterator(xcb_get_setup(FConnection)).data->root;
}

TScreen::~TScreen() {
    xcb_disconnect(FConnection);
}

// Looks through the windows the window manager has listed on the root window, so the result is
// empty while none is running. An empty prefix matches every listed window.
std::vector<xcb_window_t> TScreen::FindWindows(const std::string& prefix) {
    std::vector<xcb_window_t> found;
    for (xcb_window_t window : Property(FRoot, Atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW))
        if (Title(window).starts_with(prefix)) found.push_back(window);
    return found;
}

xcb_window_t TScreen::FindWindow(const std::string& prefix) {
    auto found = FindWindows(prefix);
    return found.empty() ? 0 : found.front();
}

// Goes through the root window's direct children instead of the window manager's list, which finds
// windows shown without its help. A managed window usually sits inside a frame and is then not a
// direct child.
std::vector<xcb_window_t> TScreen::FindUnmanagedWindows(const std::string& prefix) {
    std::vector<xcb_window_t> found;
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(FConnection, xcb_query_tree(FConnection, FRoot), nullptr);
    if (!tree) return found;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
        xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
            FConnection, xcb_get_window_attributes(FConnection, children[i]), nullptr);
        // A window can vanish between the two requests; its attributes are then missing and it
        // counts as not shown.
        const bool shown = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(attributes);
        if (shown && Title(children[i]).starts_with(prefix)) found.push_back(children[i]);
    }
    // The list of children lies inside this reply, so it may be freed only after the loop.
    std::free(tree);
    return found;
}

std::vector<std::uint32_t> TScreen::FrameExtents(xcb_window_t window) {
    return Property(window, Atom("_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL);
}

// Reads the newer UTF-8 title alone; a window that sets just WM_NAME has an empty title here.
std::string TScreen::Title(xcb_window_t window) {
    return Text(window, Atom("_NET_WM_NAME"), Atom("UTF8_STRING"));
}

// The property holds two strings, each ended by a zero byte, and they are returned with those
// bytes: instance a and class B give the four bytes a, zero, B, zero.
std::string TScreen::WindowClass(xcb_window_t window) {
    return Text(window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING);
}

// Has its own request because Property stops at 4096 values, which a 64x64 picture fills before
// its width and height are counted. The limit here is 1,048,576 values of four bytes.
std::vector<std::uint32_t> TScreen::Icon(xcb_window_t window) {
    auto* reply = xcb_get_property_reply(
        FConnection,
        xcb_get_property(FConnection, 0, window, Atom("_NET_WM_ICON"), XCB_ATOM_CARDINAL, 0, 1u << 20),
        nullptr);
    std::vector<std::uint32_t> icon;
    if (reply && reply->format == 32) {
        const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
        icon.assign(values, values + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    return icon;
}

pid_t TScreen::ProcessOf(xcb_window_t window) {
    const auto pid = Property(window, Atom("_NET_WM_PID"), XCB_ATOM_CARDINAL);
    return pid.empty() ? 0 : static_cast<pid_t>(pid.front());
}

std::vector<xcb_window_t> TScreen::WindowsOfProcess(pid_t pid) {
    std::vector<xcb_window_t> found;
    for (xcb_window_t window : Property(FRoot, Atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW))
        if (ProcessOf(window) == pid) found.push_back(window);
    return found;
}

// The stacking list runs from bottom to top, so its last entry is in front.
xcb_window_t TScreen::TopWindow() {
    auto stacking = Stacking();
    return stacking.empty() ? 0 : stacking.back();
}

// The focus often lies on an inner window, so the parents are climbed until one is in the window
// manager's list. The values 0 and 1 stand for no focus and for focus following the pointer; they
// are no windows and are returned as they are. When the climb reaches the root or a window that
// has gone, the original focus is returned.
xcb_window_t TScreen::InputFocus() {
    auto* reply = xcb_get_input_focus_reply(FConnection, xcb_get_input_focus(FConnection), nullptr);
    const xcb_window_t focus = reply ? reply->focus : 0;
    std::free(reply);
    const auto clients = Property(FRoot, Atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW);
    for (xcb_window_t window = focus; window > XCB_INPUT_FOCUS_POINTER_ROOT && window != FRoot;) {
        if (std::find(clients.begin(), clients.end(), window) != clients.end()) return window;
        auto* tree = xcb_query_tree_reply(FConnection, xcb_query_tree(FConnection, window), nullptr);
        window = tree ? tree->parent : 0;
        std::free(tree);
    }
    return focus;
}

std::vector<xcb_window_t> TScreen::Stacking() {
    auto stacking = Property(FRoot, Atom("_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW);
    return {stacking.begin(), stacking.end()};
}

xcb_window_t TScreen::ActiveWindow() {
    auto active = Property(FRoot, Atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW);
    return active.empty() ? 0 : active.front();
}

xcb_window_t TScreen::WindowManagerCheck() {
    auto check = Property(FRoot, Atom("_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW);
    return check.empty() ? 0 : check.front();
}

bool TScreen::Minimised(xcb_window_t window) {
    const xcb_atom_t hidden = Atom("_NET_WM_STATE_HIDDEN");
    for (std::uint32_t state : Property(window, Atom("_NET_WM_STATE"), XCB_ATOM_ATOM))
        if (state == hidden) return true;
    return false;
}

// Finds the first direct child that names a process, or 0. Deeper descendants are not searched.
xcb_window_t TScreen::HeldWindow(xcb_window_t window) {
    xcb_window_t held = 0;
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(FConnection, xcb_query_tree(FConnection, window), nullptr);
    if (tree) {
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree) && held == 0; ++i)
            if (ProcessOf(children[i]) != 0) held = children[i];
    }
    std::free(tree);
    return held;
}

pid_t TScreen::HeldProcessOf(xcb_window_t window) {
    const xcb_window_t held = HeldWindow(window);
    return held == 0 ? 0 : ProcessOf(held);
}

// The leading 1 says that an application asks, not the user, so a window manager may decline to
// bring the window forward. OpenOtherWindow sends 2 for the opposite case.
void TScreen::RequestActivationAsItsProgram(xcb_window_t window) {
    SendToWindowManager(window, Atom("_NET_ACTIVE_WINDOW"), {1, 0, 0, 0, 0});
}

// Returns the first title found among the direct children, which can differ from the caption that
// Title reads on the window itself.
std::string TScreen::PageTitle(xcb_window_t window) {
    std::string title;
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(FConnection, xcb_query_tree(FConnection, window), nullptr);
    if (tree) {
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree) && title.empty(); ++i) title = Title(children[i]);
    }
    std::free(tree);
    return title;
}

// A window's own geometry is relative to its parent, often the window manager's frame, so the
// position comes from translating its corner to the root window. Width and height leave the frame
// out. Values that cannot be read are -1.
std::array<int, 4> TScreen::Geometry(xcb_window_t window) {
    auto* geometry = xcb_get_geometry_reply(FConnection, xcb_get_geometry(FConnection, window), nullptr);
    auto* place = xcb_translate_coordinates_reply(
        FConnection, xcb_translate_coordinates(FConnection, window, FRoot, 0, 0), nullptr);
    std::array<int, 4> result{place ? place->dst_x : -1, place ? place->dst_y : -1,
                              geometry ? geometry->width : -1, geometry ? geometry->height : -1};
    std::free(geometry);
    std::free(place);
    return result;
}

// Bits 8 and 9 say that left and top are given, making 10 + 256 + 512 = 778. The bits for width
// and height are unset, so the two zeros do not resize the window. Static gravity makes the
// position that of the content, not of the frame.
void TScreen::Move(xcb_window_t window, int left, int top) {
    SendToWindowManager(window, Atom("_NET_MOVERESIZE_WINDOW"),
                        {static_cast<std::uint32_t>(10 /*static gravity*/ | (1 << 8) | (1 << 9)),
                         static_cast<std::uint32_t>(left), static_cast<std::uint32_t>(top), 0, 0});
}

// The 2 marks the request as the user's. It goes through the window manager, so the program gets
// to handle the closing as it would a click on the close button.
void TScreen::Close(xcb_window_t window) {
    SendToWindowManager(window, Atom("_NET_CLOSE_WINDOW"), {0, 2, 0, 0, 0});
}

// Takes the window away at the X server without asking its program, unlike Close.
void TScreen::Destroy(xcb_window_t window) {
    xcb_destroy_window(FConnection, window);
    xcb_flush(FConnection);
}

void TScreen::Minimise(xcb_window_t window) {
    SendToWindowManager(window, Atom("WM_CHANGE_STATE"), {3 /*IconicState*/, 0, 0, 0, 0});
}

// The window belongs to this connection and disappears when the TScreen is destroyed. It names no
// process, so ProcessOf gives 0 for it. The title is set before the map so that the window manager
// finds it when it takes the window over.
xcb_window_t TScreen::OpenOtherWindow(const std::string& title) {
    const xcb_window_t window = xcb_generate_id(FConnection);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(FConnection)).data;
    xcb_create_window(FConnection, XCB_COPY_FROM_PARENT, window, FRoot, 50, 50, 400, 300, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    xcb_change_property(FConnection, XCB_PROP_MODE_REPLACE, window, Atom("_NET_WM_NAME"), Atom("UTF8_STRING"),
                        8, static_cast<std::uint32_t>(title.size()), title.data());
    xcb_map_window(FConnection, window);
    // In front as a task bar's click puts it: a window manager may keep a new window behind the one
    // the user clicked a moment ago. The request comes after the map on this connection, so the
    // window manager has taken the window by then.
    SendToWindowManager(window, Atom("_NET_ACTIVE_WINDOW"), {2 /*a pager: the user*/, 0, 0, 0, 0});
    return window;
}

// Asks the clipboard's owner to write its text into a property of a small hidden window, then
// waits for the notice that it is there. The result is empty when nobody owns the clipboard, the
// owner refuses or no answer comes.
std::string TScreen::ClipboardText() {
    const xcb_window_t requestor = xcb_generate_id(FConnection);
    xcb_create_window(FConnection, XCB_COPY_FROM_PARENT, requestor, FRoot, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    const xcb_atom_t utf8 = Atom("UTF8_STRING");
    const xcb_atom_t property = Atom("KV_TEST_PASTE");
    xcb_convert_selection(FConnection, requestor, Atom("CLIPBOARD"), utf8, property, XCB_CURRENT_TIME);
    xcb_flush(FConnection);
    std::string text;
    bool answered = false;
    WaitFor([&] {
        // This empties the connection's event queue, discarding other events, so nothing else may
        // rely on events from this connection.
        while (xcb_generic_event_t* event = xcb_poll_for_event(FConnection)) {
            if ((event->response_type & 0x7f) == XCB_SELECTION_NOTIFY) {
                answered = true;
                // A notice without a property is a refusal: it ends the wait but leaves nothing to
                // read.
                if (reinterpret_cast<xcb_selection_notify_event_t*>(event)->property != XCB_ATOM_NONE)
                    text = Text(requestor, property, utf8);
            }
            std::free(event);
        }
        if (!answered) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return answered;
    });
    xcb_destroy_window(FConnection, requestor);
    xcb_flush(FConnection);
    return text;
}

// Reads one pixel of the root window, that is, what is visible there whichever window it belongs
// to, and returns it as 0xRRGGBB. A point outside the screen yields no image and comes out as 0.
std::uint32_t TScreen::Colour(int x, int y) {
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(FConnection)).data;
    auto* image = xcb_get_image_reply(
        FConnection,
        xcb_get_image(FConnection, XCB_IMAGE_FORMAT_Z_PIXMAP, FRoot, static_cast<std::int16_t>(x),
                      static_cast<std::int16_t>(y), 1, 1, ~0u),
        nullptr);
    std::uint32_t pixel = 0;
    if (image && xcb_get_image_data_length(image) >= 4)
        std::memcpy(&pixel, xcb_get_image_data(image), sizeof pixel);
    std::free(image);
    // The screen's own colour masks: each channel scaled to 8 bits.
    const xcb_visualtype_t* visual = nullptr;
    for (auto depth = xcb_screen_allowed_depths_iterator(screen); depth.rem && !visual;
         xcb_depth_next(&depth))
        for (auto type = xcb_depth_visuals_iterator(depth.data); type.rem; xcb_visualtype_next(&type))
            if (type.data->visual_id == screen->root_visual) visual = type.data;
    if (!visual) return pixel & 0xffffff;
    // Example for a 16-bit screen: the red mask 0xf800 gives shift 11 and a highest value of 31,
    // so a red of 16 becomes 16 * 255 / 31 = 131, and 31 becomes 255.
    const auto channel = [&](std::uint32_t mask) {
        if (mask == 0) return 0u;
        const int shift = __builtin_ctz(mask);
        return ((pixel & mask) >> shift) * 255 / (mask >> shift);
    };
    return channel(visual->red_mask) << 16 | channel(visual->green_mask) << 8 | channel(visual->blue_mask);
}

// The 0 lets the server create a name it does not know yet, so XCB_ATOM_NONE comes back only when
// the request fails.
xcb_atom_t TScreen::Atom(const char* name) {
    auto* reply = xcb_intern_atom_reply(
        FConnection, xcb_intern_atom(FConnection, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
        nullptr);
    xcb_atom_t atom = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// Returns at most 4096 values. A window that is gone, a missing property and one of another type
// all give an empty list, so callers test for empty instead of for errors. The length is in bytes,
// hence the division by 4.
std::vector<std::uint32_t> TScreen::Property(xcb_window_t window, xcb_atom_t property, xcb_atom_t type) {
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

// The limit counts units of four bytes, so text beyond 16384 bytes is cut off.
std::string TScreen::Text(xcb_window_t window, xcb_atom_t property, xcb_atom_t type) {
    auto* reply = xcb_get_property_reply(
        FConnection, xcb_get_property(FConnection, 0, window, property, type, 0, 4096), nullptr);
    std::string text;
    if (reply)
        text.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                    xcb_get_property_value_length(reply));
    std::free(reply);
    return text;
}

// The message is sent to the root window, where the window manager listens, while the event's
// window field names the one concerned. It returns before anything has happened, so tests have to
// wait for the effect. Without the flush the message could stay in the buffer.
void TScreen::SendToWindowManager(xcb_window_t window, xcb_atom_t type, std::array<std::uint32_t, 5> data) {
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

bool IsAddress(const std::string& title) {
    if (title.starts_with("data:") || title.find("text/html;charset") != std::string::npos ||
        title.find("://") != std::string::npos)
        return true;
    // The browser shows an https address as its host and path.
    const auto slash = title.find('/');
    // Without a slash this is the whole title, which is why the slash is tested again below.
    // "a.b/c" counts as an address; "Report 3.2 / May" does not, for the space, nor does
    // "kv/notes", for lack of a dot.
    const std::string host = title.substr(0, slash);
    return slash != std::string::npos && host.find('.') != std::string::npos && host.find(' ') == std::string::npos;
}

// Uses a connection of its own, since TScreen::ClipboardText throws away the events it meets on
// its connection.
TCaptionWatch::TCaptionWatch(const std::string& display) : FConnection(xcb_connect(display.c_str(), nullptr)) {
    FRoot = xcb_setup_roots_iterator(xcb_get_setup(FConnection)).data->root;
    auto* reply = xcb_intern_atom_reply(FConnection, xcb_intern_atom(FConnection, 0, 12, "_NET_WM_NAME"), nullptr);
    FNetWmName = reply ? reply->atom : 0;
    std::free(reply);
    reply = xcb_intern_atom_reply(FConnection, xcb_intern_atom(FConnection, 0, 11, "_NET_WM_PID"), nullptr);
    FNetWmPid = reply ? reply->atom : 0;
    std::free(reply);
    // Makes the root window announce new child windows. Windows that already exist are not
    // announced, so the watch must be set up before the program starts.
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(FConnection, FRoot, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(FConnection);
}

TCaptionWatch::~TCaptionWatch() {
    xcb_disconnect(FConnection);
}

std::string TCaptionWatch::Title(xcb_window_t window) {
    std::string title;
    auto* reply = xcb_get_property_reply(
        FConnection, xcb_get_property(FConnection, 0, window, FNetWmName, XCB_GET_PROPERTY_TYPE_ANY, 0, 16384), nullptr);
    if (reply && reply->format == 8)
        title.assign(static_cast<const char*>(xcb_get_property_value(reply)), xcb_get_property_value_length(reply));
    std::free(reply);
    return title;
}

// Tells a window embedded in a program's window from one in a window manager's frame by whether
// the parent names a process. Directly under the root, or already gone, it counts as not held.
bool TCaptionWatch::HeldByAProgram(xcb_window_t window) {
    auto* tree = xcb_query_tree_reply(FConnection, xcb_query_tree(FConnection, window), nullptr);
    const xcb_window_t parent = tree ? tree->parent : FRoot;
    std::free(tree);
    if (parent == FRoot) return false;
    auto* pid = xcb_get_property_reply(
        FConnection, xcb_get_property(FConnection, 0, parent, FNetWmPid, XCB_ATOM_CARDINAL, 0, 1), nullptr);
    const bool named = pid && pid->format == 32 && xcb_get_property_value_length(pid) == 4;
    std::free(pid);
    return named;
}

// Has to be called again and again during a test: it first judges the addresses noted earlier,
// then collects events, then reads the titles concerned. Titles that change twice between two
// calls are seen only in their last state.
void TCaptionWatch::Look() {
    // An address that a window still carries a while after it was first read was shown: the
    // program's event loop runs between two looks, far more often than that.
    const auto now = std::chrono::steady_clock::now();
    for (auto it = FAddressTitles.begin(); it != FAddressTitles.end();) {
        // A title that has changed since is forgotten. One that still stands is kept until
        // kShownAfter has passed and is then reported, unless the window is held by a program,
        // whose caption is the one on view.
        const bool standing = Title(it->first) == it->second.Title;
        if (standing && now - it->second.Seen < kShownAfter) {
            ++it;
            continue;
        }
        if (standing && !HeldByAProgram(it->first)) FShown.push_back(it->second.Title);
        it = FAddressTitles.erase(it);
    }
    std::vector<xcb_window_t> changed;
    while (xcb_generic_event_t* event = xcb_poll_for_event(FConnection)) {
        const int type = event->response_type & 0x7f;
        if (type == XCB_CREATE_NOTIFY) {
            const auto* created = reinterpret_cast<xcb_create_notify_event_t*>(event);
            const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
            xcb_change_window_attributes(FConnection, created->window, XCB_CW_EVENT_MASK, &mask);
            // Its title may have been set before the request for property changes took effect, and
            // no event would tell of it, so a new window is read in any case.
            changed.push_back(created->window);
        } else if (type == XCB_PROPERTY_NOTIFY) {
            const auto* property = reinterpret_cast<xcb_property_notify_event_t*>(event);
            if (property->atom == FNetWmName || property->atom == XCB_ATOM_WM_NAME) changed.push_back(property->window);
        }
        std::free(event);
    }
    for (xcb_window_t window : changed) {
        const std::string title = Title(window);
        auto& titles = FTitles[window];
        if (!title.empty() && (titles.empty() || titles.back() != title)) titles.push_back(title);
        // An address already noted keeps its first time; a repeated notice of the same title would
        // otherwise restart the wait and could put off the report without end.
        if (IsAddress(title) && FAddressTitles[window].Title != title) FAddressTitles[window] = {title, now};
    }
}

// Reads title changes on a thread of its own as they arrive, so the test need not call anything in
// between. It keeps a history for each window and notes which windows sit inside a program's
// window.
class TTitleChanges::TWatch {
public:
    explicit TWatch(const std::string& display) : FConnection(xcb_connect(display.c_str(), nullptr)) {
        FRoot = xcb_setup_roots_iterator(xcb_get_setup(FConnection)).data->root;
        for (auto [atom, name] : {std::pair{&FNetWmName, "_NET_WM_NAME"}, std::pair{&FNetWmPid, "_NET_WM_PID"}}) {
            auto* reply = xcb_intern_atom_reply(
                FConnection, xcb_intern_atom(FConnection, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
            *atom = reply ? reply->atom : 0;
            std::free(reply);
        }
        const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(FConnection, FRoot, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(FConnection);
        // Gives poll something to wake up on when the watch is to end, since the X connection may
        // be silent at that moment.
        FStop = ::eventfd(0, EFD_CLOEXEC);
        // Started last, because the thread uses the atoms, the stop descriptor and the connection
        // from its first moment.
        FThread = std::thread([this] { Run(); });
    }
    // The order matters: wake the thread, wait for its end, and only then close the descriptor and
    // the connection it was using.
    ~TWatch() {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(FStop, &one, sizeof one);
        FThread.join();
        ::close(FStop);
        xcb_disconnect(FConnection);
    }
    // Hands out a copy made under the lock, as the thread may add to the original at any time. A
    // window without changes gives an empty list.
    std::vector<TChange> Of(xcb_window_t window) {
        std::lock_guard lock(FMutex);
        return FChanges[window];
    }
    std::vector<xcb_window_t> HeldBy(xcb_window_t window) {
        std::lock_guard lock(FMutex);
        std::vector<xcb_window_t> held;
        for (const auto& [inner, holder] : FHolders)
            if (holder == window) held.push_back(inner);
        return held;
    }

private:
    void Run() {
        pollfd watched[2] = {{xcb_get_file_descriptor(FConnection), POLLIN, 0}, {FStop, POLLIN, 0}};
        while (!xcb_connection_has_error(FConnection)) {
            // Events are drained before poll because waiting for a reply in Handle can move events
            // from the socket into xcb's queue, where poll would not see them.
            while (xcb_generic_event_t* event = xcb_poll_for_event(FConnection)) {
                Handle(event);
                std::free(event);
            }
            // Handle only queues its requests for property events. Left in the buffer while poll
            // waits without limit, they would not reach the server and later titles would be
            // missed.
            xcb_flush(FConnection);
            if (::poll(watched, 2, -1) < 0 && errno != EINTR) return;
            if (watched[1].revents != 0) return;
        }
    }
    void Handle(xcb_generic_event_t* event) {
        const int type = event->response_type & 0x7f;
        if (type == XCB_CREATE_NOTIFY) {
            // Structure events are asked for as well, so that the window itself reports being
            // moved to another parent.
            const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
            xcb_change_window_attributes(FConnection, reinterpret_cast<xcb_create_notify_event_t*>(event)->window,
                                         XCB_CW_EVENT_MASK, &mask);
        } else if (type == XCB_REPARENT_NOTIFY) {
            // Into a window that names its process: a program's window, not a window manager's frame.
            const auto* moved = reinterpret_cast<xcb_reparent_notify_event_t*>(event);
            // The same move can be reported through the old or new parent too. Only the report
            // from the window itself is used, so each move counts once.
            if (moved->event != moved->window) return;
            auto* reply = xcb_get_property_reply(
                FConnection, xcb_get_property(FConnection, 0, moved->parent, FNetWmPid, XCB_ATOM_CARDINAL, 0, 1), nullptr);
            const bool program = reply && xcb_get_property_value_length(reply) > 0;
            std::free(reply);
            // Locked after the reply has come, so Of and HeldBy do not wait for the X server.
            std::lock_guard lock(FMutex);
            if (program)
                FHolders[moved->window] = moved->parent;
            else
                FHolders.erase(moved->window);
        } else if (type == XCB_PROPERTY_NOTIFY) {
            const auto* changed = reinterpret_cast<xcb_property_notify_event_t*>(event);
            if (changed->atom != FNetWmName && changed->atom != XCB_ATOM_WM_NAME) return;
            // Stays empty when the property was removed, and that change is recorded too. The
            // value is read after the event, so a quick second change can already show in the
            // first entry.
            std::string value;
            auto* reply = xcb_get_property_reply(
                FConnection,
                xcb_get_property(FConnection, 0, changed->window, changed->atom, XCB_GET_PROPERTY_TYPE_ANY, 0, 16384),
                nullptr);
            if (reply && reply->format == 8)
                value.assign(static_cast<const char*>(xcb_get_property_value(reply)), xcb_get_property_value_length(reply));
            std::free(reply);
            std::lock_guard lock(FMutex);
            FChanges[changed->window].push_back(
                {changed->atom == FNetWmName ? "_NET_WM_NAME" : "WM_NAME", value, FHolders.contains(changed->window)});
        }
    }

    xcb_connection_t* FConnection;
    xcb_window_t FRoot = 0;
    xcb_atom_t FNetWmName = 0, FNetWmPid = 0;
    int FStop = -1;
    std::thread FThread;
    // Guards FChanges and FHolders, which the thread writes and the test reads.
    std::mutex FMutex;
    std::map<xcb_window_t, std::vector<TChange>> FChanges;
    std::map<xcb_window_t, xcb_window_t> FHolders;  // a held window and the program's window holding it
};

TTitleChanges::TTitleChanges(const std::string& display) : FWatch(std::make_unique<TWatch>(display)) {}
// Defined here because unique_ptr needs the full TWatch to delete it, and the class is complete
// only in this place.
TTitleChanges::~TTitleChanges() = default;

std::vector<TTitleChanges::TChange> TTitleChanges::Of(xcb_window_t window) {
    return FWatch->Of(window);
}

std::vector<xcb_window_t> TTitleChanges::HeldBy(xcb_window_t window) {
    return FWatch->HeldBy(window);
}

}  // namespace kv::test
