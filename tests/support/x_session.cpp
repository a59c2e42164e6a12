// A virtual screen with a window manager for tests of the program's windows.
#include "tests/support/x_session.h"

#include "tests/support/child_end.h"
#include "tests/support/wait_limit.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace kv::test {

namespace {

pid_t Spawn(const std::vector<std::string>& argv, const std::string& display, int keepFd) {
    const pid_t test = ::getpid();
    pid_t pid = ::fork();
    if (pid != 0) return pid;
    EndWithTheTest(test);
    if (!display.empty()) ::setenv("DISPLAY", display.c_str(), 1);
    int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(null, 2);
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

bool WindowManagerAnnounced(const std::string& display) {
    const std::string command = "DISPLAY=" + display + " xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null";
    std::string text;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[256];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
        ::pclose(pipe);
    }
    return text.find("window id") != std::string::npos;
}

}  // namespace

TXSession::TXSession(int width, int height) {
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
    // Windows made before the manager has taken over the screen would go undecorated: it has once it
    // announced itself on the root window. A session whose manager never does is no session: the
    // tests look for their windows in the manager's list.
    FWindowManager = Spawn({"openbox", "--sm-disable"}, FDisplay, -1);
    const auto end = std::chrono::steady_clock::now() + WaitLimit;
    while (!WindowManagerAnnounced(FDisplay)) {
        const bool ended = ::waitpid(FWindowManager, nullptr, WNOHANG) == FWindowManager;
        if (ended) FWindowManager = -1;
        if (ended || std::chrono::steady_clock::now() >= end) {
            std::fprintf(stderr, "openbox did not take over the virtual screen %s\n", FDisplay.c_str());
            FDisplay.clear();
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

TXSession::~TXSession() {
    End(FWindowManager);
    End(FXvfb);
}

}  // namespace kv::test
