// One browser program started with the DevTools pipe, in a process group of its own.
#include "webview/browser_process.h"

#include "webview/process_group.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>

extern char** environ;

namespace kv::platform {

namespace {

// The pipe's own fds are often 3 or 4 already; dup2(3, 3) would keep close-on-exec and the browser
// would find no pipe. Moving them above 10 first makes both dup2 calls real ones.
int MoveAbove10(int fd) {
    int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 10);
    ::close(fd);
    return moved;
}

// This process's environment with the given "NAME=value" entries put in place of their names.
std::vector<std::string> MergedEnvironment(const std::vector<std::string>& changes) {
    std::vector<std::string> merged;
    auto nameOf = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
    for (char** entry = environ; *entry; ++entry) {
        std::string text = *entry;
        bool replaced = std::any_of(changes.begin(), changes.end(),
                                    [&](const std::string& change) { return nameOf(change) == nameOf(text); });
        if (!replaced) merged.push_back(std::move(text));
    }
    merged.insert(merged.end(), changes.begin(), changes.end());
    return merged;
}

}  // namespace

TBrowserProcess::~TBrowserProcess() {
    Kill();
    ClosePipe();
}

TBrowserProcess::TBrowserProcess(TBrowserProcess&& other) noexcept {
    *this = std::move(other);
}

TBrowserProcess& TBrowserProcess::operator=(TBrowserProcess&& other) noexcept {
    if (this == &other) return *this;
    Kill();
    ClosePipe();
    FPid = std::exchange(other.FPid, -1);
    FReaped = std::exchange(other.FReaped, true);
    FGroupEnded = std::exchange(other.FGroupEnded, false);
    FCommandFd = std::exchange(other.FCommandFd, -1);
    FReplyFd = std::exchange(other.FReplyFd, -1);
    return *this;
}

bool TBrowserProcess::Start(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                            const std::filesystem::path& logFile, std::string& error,
                            const std::vector<std::string>& environment) {
    // Writing to a browser that died must give EPIPE, not end the program.
    ::signal(SIGPIPE, SIG_IGN);

    int commands[2];
    int replies[2];
    if (::pipe2(commands, O_CLOEXEC) != 0) {
        error = std::strerror(errno);
        return false;
    }
    if (::pipe2(replies, O_CLOEXEC) != 0) {
        error = std::strerror(errno);
        ::close(commands[0]);
        ::close(commands[1]);
        return false;
    }
    int childIn = MoveAbove10(commands[0]);
    int childOut = MoveAbove10(replies[1]);
    int logFd = ::open(logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (logFd < 0) logFd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, logFd, 1);
    posix_spawn_file_actions_adddup2(&actions, logFd, 2);
    posix_spawn_file_actions_adddup2(&actions, childIn, 3);
    posix_spawn_file_actions_adddup2(&actions, childOut, 4);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    std::vector<std::string> argvStrings;
    argvStrings.push_back(program.string());
    argvStrings.insert(argvStrings.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& a : argvStrings) argv.push_back(a.data());
    argv.push_back(nullptr);

    std::vector<std::string> environmentStrings = MergedEnvironment(environment);
    std::vector<char*> envp;
    for (auto& entry : environmentStrings) envp.push_back(entry.data());
    envp.push_back(nullptr);

    pid_t pid = -1;
    int rc = ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(childIn);
    ::close(childOut);
    if (logFd >= 0) ::close(logFd);
    if (rc != 0) {
        error = std::strerror(rc);
        ::close(commands[1]);
        ::close(replies[0]);
        return false;
    }
    FPid = pid;
    FReaped = false;
    FCommandFd = commands[1];
    FReplyFd = replies[0];
    return true;
}

bool TBrowserProcess::Running() {
    if (FReaped) return false;
    int status = 0;
    pid_t r = ::waitpid(FPid, &status, WNOHANG);
    if (r == FPid || (r < 0 && errno == ECHILD)) {
        FReaped = true;
        return false;
    }
    return true;
}

bool TBrowserProcess::WaitForExit(int timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Running()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

void TBrowserProcess::Kill() {
    if (FPid <= 0 || FGroupEnded) return;
    FGroupEnded = true;
    // The group id is the main process's id; helpers that outlive it are ended with it.
    ::kill(-FPid, SIGKILL);
    // SIGKILL is delivered at once, but the processes take a moment to end, seconds on a loaded
    // machine; wait for that so "closed" means gone, and no helper writes into a profile folder
    // that is removed next.
    for (int i = 0; i < 2000; ++i) {
        if (!FReaped) Running();
        if (LivingProcessesOfGroup(FPid).empty()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!FReaped) {
        int status = 0;
        while (::waitpid(FPid, &status, 0) < 0 && errno == EINTR) {
        }
        FReaped = true;
    }
}

void TBrowserProcess::ClosePipe() {
    if (FCommandFd >= 0) ::close(FCommandFd);
    if (FReplyFd >= 0) ::close(FReplyFd);
    FCommandFd = FReplyFd = -1;
}

}  // namespace kv::platform
