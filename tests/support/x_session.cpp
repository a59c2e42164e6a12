// A virtual screen with a window manager for tests of the program's windows.
#include "tests/support/x_session.h"

#include "tests/support/child_end.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_limit.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <xcb/xcb.h>
#include <unistd.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace kv::test {

namespace {

// The folders where a program looks for its settings and shared files. A test or benchmark points
// them at empty folders of its own for the program it runs; the window manager is no part of that
// and keeps the machine's: in empty folders openbox finds no theme and ends right after it has
// announced itself.
constexpr const char* UserFolderVariables[] = {"XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "XDG_DATA_HOME",
                                               "XDG_DATA_DIRS"};

pid_t Spawn(const std::vector<std::string>& argv, const std::string& display, int keepFd,
            const std::vector<std::string>& unset = {}, int errorFd = -1) {
    const pid_t test = ::getpid();
    pid_t pid = ::fork();
    if (pid != 0) return pid;
    EndWithTheTest(test);
    if (!display.empty()) ::setenv("DISPLAY", display.c_str(), 1);
    for (const auto& name : unset) ::unsetenv(name.c_str());
    int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(errorFd >= 0 ? errorFd : null, 2);
    for (int fd = 3; fd < 1024; ++fd)
        if (fd != keepFd) ::close(fd);
    std::vector<char*> args;
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
}

void End(pid_t pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    for (int i = 0; i < 50; ++i) {
        if (::waitpid(pid, nullptr, WNOHANG) == pid) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

// The window manager's announcement on the root window, as xprop reads it: names its check window.
std::string WindowManagerCheck(const std::string& display) {
    const std::string command = "DISPLAY=" + display + " xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null";
    std::string text;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[256];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
        ::pclose(pipe);
    }
    return text.find("window id") != std::string::npos ? text : std::string();
}

bool WindowManagerEnded(pid_t& windowManager) {
    if (windowManager <= 0) return true;
    if (::waitpid(windowManager, nullptr, WNOHANG) != windowManager) return false;
    windowManager = -1;
    return true;
}

// Whether the window manager lists window among its client windows.
bool Listed(xcb_connection_t* c, xcb_window_t root, xcb_atom_t clientList, xcb_window_t window) {
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(c, xcb_get_property(c, 0, root, clientList, XCB_ATOM_WINDOW, 0, 4096), nullptr);
    bool listed = false;
    if (reply && reply->format == 32) {
        const auto* windows = static_cast<const xcb_window_t*>(xcb_get_property_value(reply));
        for (int i = 0; i < xcb_get_property_value_length(reply) / 4; ++i) listed = listed || windows[i] == window;
    }
    std::free(reply);
    return listed;
}

// What stands on the screen when a window manager took no window: the probe's state and parent,
// whether any client holds the root window's redirection (asked by trying to take it for a moment),
// the announced check window and how the manager's process stands.
std::string WhyNoWindowWasTaken(xcb_connection_t* c, xcb_window_t root, xcb_window_t probe,
                                const std::string& display, pid_t windowManager) {
    std::string why;
    xcb_get_window_attributes_reply_t* attributes =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, probe), nullptr);
    why += "probe map state " + std::to_string(attributes ? attributes->map_state : -1);
    std::free(attributes);
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, probe), nullptr);
    why += std::string(tree && tree->parent == root ? ", on the root window" : ", inside another window");
    std::free(tree);
    const std::uint32_t redirect = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT;
    xcb_generic_error_t* refused =
        xcb_request_check(c, xcb_change_window_attributes_checked(c, root, XCB_CW_EVENT_MASK, &redirect));
    why += refused ? "; the root window's redirection is held" : "; nobody holds the root window's redirection";
    if (!refused) {
        const std::uint32_t none = 0;
        xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &none);
    }
    std::free(refused);
    // Each text on one line, for the one line that reports it.
    const auto oneLine = [](std::string text) {
        while (!text.empty() && text.back() == '\n') text.pop_back();
        return text;
    };
    const std::string check = oneLine(WindowManagerCheck(display));
    why += "; " + (check.empty() ? std::string("no check window announced") : check) + ";";
    if (windowManager > 0)
        for (const char* part : {"stat", "wchan"}) {
            std::string text;
            try {
                text = oneLine(ReadWholeFile("/proc/" + std::to_string(windowManager) + "/" + part));
            } catch (...) {
            }
            why += std::string(" openbox ") + part + ": " + text + ";";
        }
    return why;
}

// Whether the window manager takes a window into its care: a window of the probe's own, mapped and
// then listed among the client windows; the probe's window is gone from the list again on return.
// The manager announces itself before it has finished starting, and a map request that reaches
// openbox amid the events of its own start can be dropped as if the window had been unmapped
// already: the window then stays unmapped and unlisted for good. A manager that replaces another
// one may also leave be a window that was mapped past both (between the old one's end and its own
// start), and a map of a mapped window asks nothing. So the probe asks again each second until its
// window is listed, hiding it first, and the tests' windows come only once the manager takes them.
bool WindowManagerTakesWindows(const std::string& display, pid_t& windowManager, std::string& why) {
    xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
    bool taken = false;
    if (!xcb_connection_has_error(c)) {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        const char* name = "_NET_CLIENT_LIST";
        xcb_intern_atom_reply_t* atom =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
        const xcb_atom_t clientList = atom ? atom->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
        std::free(atom);
        const xcb_window_t probe = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, probe, screen->root, 0, 0, 10, 10, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        const auto end = std::chrono::steady_clock::now() + WaitLimit;
        auto nextRequest = std::chrono::steady_clock::now();
        while (!(taken = Listed(c, screen->root, clientList, probe)) && std::chrono::steady_clock::now() < end &&
               !WindowManagerEnded(windowManager)) {
            if (std::chrono::steady_clock::now() >= nextRequest) {
                xcb_unmap_window(c, probe);
                xcb_map_window(c, probe);
                xcb_flush(c);
                nextRequest += std::chrono::seconds(1);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (!taken && !WindowManagerEnded(windowManager))
            why = WhyNoWindowWasTaken(c, screen->root, probe, display, windowManager);
        xcb_destroy_window(c, probe);
        xcb_flush(c);
        while (taken && Listed(c, screen->root, clientList, probe)) {
            if (std::chrono::steady_clock::now() >= end || WindowManagerEnded(windowManager)) {
                taken = false;
                why = "the probe was listed and stayed listed once destroyed";
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    xcb_disconnect(c);
    return taken;
}

}  // namespace

TXSession::TXSession(int width, int height, bool windowManager) {
    int fds[2];
    if (::pipe(fds) != 0) return;
    // Xvfb picks a free display itself and writes its number into the pipe once it accepts clients.
    // "-noreset": by default the server resets whenever its last client leaves, and a client that
    // connects during the reset is refused. The window manager, started just after a probe of the
    // root window had disconnected, then ended at once with "Failed to open the display", about one
    // session in fifty on a loaded machine, and the test waited for windows no manager listed.
    FXvfb = Spawn({"Xvfb", "-noreset", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                   std::to_string(width) + "x" + std::to_string(height) + "x24", "-nolisten", "tcp"},
                  "", fds[1]);
    ::close(fds[1]);
    std::string number;
    char c;
    while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    if (number.empty()) return;
    FDisplay = ":" + number;
    // A session whose manager never takes windows is no session: the tests look for their windows
    // in the manager's list.
    if (windowManager && !StartWindowManager()) FDisplay.clear();
}

bool TXSession::StartWindowManager() {
    // Windows made before the manager has taken over the screen would go undecorated: it has once it
    // announced itself on the root window and lists a window made then.
    const pid_t replaced = FWindowManager;
    // What the manager says goes to a file of its own, shown should it take no window.
    if (FWindowManagerLog >= 0) ::close(FWindowManagerLog);
    FWindowManagerLog = ::memfd_create("openbox-messages", MFD_CLOEXEC);
    FWindowManager = Spawn({"openbox", "--sm-disable", "--replace"}, FDisplay, -1,
                           {std::begin(UserFolderVariables), std::end(UserFolderVariables)}, FWindowManagerLog);
    // The manager it replaces ends once the new one has taken the screen from it.
    if (replaced > 0) ::waitpid(replaced, nullptr, 0);
    const auto end = std::chrono::steady_clock::now() + WaitLimit;
    while (WindowManagerCheck(FDisplay).empty()) {
        if (WindowManagerEnded(FWindowManager) || std::chrono::steady_clock::now() >= end) {
            std::fprintf(stderr, "openbox did not take over the virtual screen %s\n", FDisplay.c_str());
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::string why;
    if (!WindowManagerTakesWindows(FDisplay, FWindowManager, why)) {
        if (WindowManagerEnded(FWindowManager))
            std::fprintf(stderr, "openbox ended on the virtual screen %s before it took a window into its list\n",
                         FDisplay.c_str());
        else
            std::fprintf(stderr, "openbox on the virtual screen %s took no window into its list (%s)\n%s",
                         FDisplay.c_str(), why.c_str(), WindowManagerMessages().c_str());
        return false;
    }
    return true;
}

std::string TXSession::WindowManagerMessages() const {
    std::string text;
    char buffer[4096];
    for (ssize_t n; FWindowManagerLog >= 0 &&
                    (n = ::pread(FWindowManagerLog, buffer, sizeof buffer, static_cast<off_t>(text.size()))) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    return text.empty() ? std::string() : "openbox said:\n" + text;
}

void TXSession::EndWindowManager() {
    End(FWindowManager);
    FWindowManager = -1;
}

TXSession::~TXSession() {
    End(FWindowManager);
    End(FXvfb);
    if (FWindowManagerLog >= 0) ::close(FWindowManagerLog);
}

}  // namespace kv::test
