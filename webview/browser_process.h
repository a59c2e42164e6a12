#pragma once

#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

namespace kv::platform {

// One browser program started with the DevTools pipe on its fds 3 (commands in) and 4 (replies out),
// in a process group of its own so the whole tree (renderers, helpers) can be ended together.
class TBrowserProcess {
public:
    TBrowserProcess() = default;
    ~TBrowserProcess();
    TBrowserProcess(const TBrowserProcess&) = delete;
    TBrowserProcess& operator=(const TBrowserProcess&) = delete;
    // A browser started ahead of its owner moves to it; one that was there is ended first.
    TBrowserProcess(TBrowserProcess&& other) noexcept;
    TBrowserProcess& operator=(TBrowserProcess&& other) noexcept;

    // Starts program with argv (argv[0] is set here) without a shell; its output goes to logFile.
    // environment holds "NAME=value" entries that replace or add to this process's environment.
    // Returns false with errno-style text in error when the program cannot be started.
    bool Start(const std::filesystem::path& program, const std::vector<std::string>& arguments,
               const std::filesystem::path& logFile, std::string& error,
               const std::vector<std::string>& environment = {});

    pid_t Pid() const { return FPid; }
    // The host's ends of the pipe; -1 after they were handed over or closed.
    int CommandFd() const { return FCommandFd; }
    int ReplyFd() const { return FReplyFd; }
    // Hands the pipe ends to their new owner, which closes them.
    void ReleasePipe() { FCommandFd = FReplyFd = -1; }

    // True while the main process has not ended (reaps it when it has).
    bool Running();
    // Waits up to timeoutMs for the main process to end by itself; true when it did.
    bool WaitForExit(int timeoutMs);
    // Ends whatever is left of the process group and reaps the main process.
    void Kill();

private:
    void ClosePipe();

    pid_t FPid = -1;
    bool FReaped = true;
    bool FGroupEnded = false;
    int FCommandFd = -1;
    int FReplyFd = -1;
};

}  // namespace kv::platform
