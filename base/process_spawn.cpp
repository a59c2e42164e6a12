// Starting programs with an argument vector, never through a shell.
#include "base/process_spawn.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <thread>

// Starts child processes with posix_spawn and an argument vector, passing on this process's
// environment through environ. SpawnProgram returns at once and leaves the child to the caller,
// who can give it to ReapInBackground. RunAndCapture instead reads the child's standard output
// through a pipe until it ends, then reaps the child, or kills it when the time is up. Both
// prepare a TSpawnSetup first and start the child through Spawn.
extern char** environ;

namespace kv::base {
namespace {

// posix_spawn's attribute and file-action objects, released however the start ends.
struct TSpawnSetup {
    posix_spawn_file_actions_t Actions;
    TSpawnSetup() { posix_spawn_file_actions_init(&Actions); }
    ~TSpawnSetup() { posix_spawn_file_actions_destroy(&Actions); }
};

pid_t Spawn(const std::string& program, const std::vector<std::string>& arguments, const std::string& folder,
            TSpawnSetup& setup) {
    std::vector<char*> argv;
    // The program's name comes first as argv[0]. The pointers refer to the caller's strings, which
    // must live until the spawn call returns.
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    // The change of folder happens in the child, so this process keeps its own. A relative program
    // path with a "/" is then resolved from the new folder.
    if (!folder.empty() && posix_spawn_file_actions_addchdir_np(&setup.Actions, folder.c_str()) != 0) return -1;
    pid_t process = -1;
    int error = program.find('/') == std::string::npos
                    ? posix_spawnp(&process, program.c_str(), &setup.Actions, nullptr, argv.data(), environ)
                    : posix_spawn(&process, program.c_str(), &setup.Actions, nullptr, argv.data(), environ);
    // posix_spawn returns its error number instead of setting errno, where SpawnProgram's callers
    // look for it.
    if (error != 0) {
        errno = error;
        return -1;
    }
    return process;
}

}  // namespace

pid_t SpawnProgram(const std::string& program, const std::vector<std::string>& arguments, const std::string& folder) {
    if (program.empty()) {
        errno = ENOENT;
        return -1;
    }
    TSpawnSetup setup;
    return Spawn(program, arguments, folder, setup);
}

std::string RunAndCapture(const std::string& program, const std::vector<std::string>& arguments) {
    return RunAndCapture(program, arguments, std::chrono::milliseconds::max()).value_or(std::string());
}

std::optional<std::string> RunAndCapture(const std::string& program, const std::vector<std::string>& arguments,
                                         std::chrono::milliseconds limit) {
    int pipeEnds[2];
    // Close-on-exec keeps the pipe's ends out of other programs started meanwhile; a stray write
    // end would delay the end of the output. The copy that adddup2 makes as standard output stays
    // open in the child.
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) return std::string();
    TSpawnSetup setup;
    posix_spawn_file_actions_adddup2(&setup.Actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&setup.Actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t process = Spawn(program, arguments, {}, setup);
    ::close(pipeEnds[1]);
    if (process <= 0) {
        ::close(pipeEnds[0]);
        return std::string();
    }
    // A limit beyond a day is no limit: adding it to the clock could overflow.
    const auto deadline = limit > std::chrono::hours(24) ? std::chrono::steady_clock::time_point::max()
                                                         : std::chrono::steady_clock::now() + limit;
    std::string output;
    bool timedOut = false;
    for (;;) {
        int waitMs = -1;
        if (deadline != std::chrono::steady_clock::time_point::max()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                timedOut = true;
                break;
            }
            // Waits in slices of at most a second, which also fits an int: a limit of 2500 ms
            // gives about 1000, 1000 and 500. After an empty slice the loop checks the deadline
            // again.
            waitMs = static_cast<int>(std::min<long long>(left.count(), 1000));
        }
        pollfd readable{pipeEnds[0], POLLIN, 0};
        const int ready = ::poll(&readable, 1, waitMs);
        if (ready < 0 && errno == EINTR) continue;
        if (ready == 0) continue;
        char buffer[4096];
        // A read of 0 means that all write ends are closed, which is why this process closed its
        // own after the start.
        const ssize_t got = ready < 0 ? -1 : ::read(pipeEnds[0], buffer, sizeof buffer);
        if (got > 0) {
            output.append(buffer, static_cast<std::size_t>(got));
        } else if (!(got < 0 && errno == EINTR)) {
            break;
        }
    }
    ::close(pipeEnds[0]);
    // The output may end before the program does: the rest of its time is left to end in.
    int status = 0;
    // waitpid has no time limit, so with a deadline the child is asked every 20 ms without
    // blocking; a result of 0 means it still runs. Without a deadline the call simply blocks.
    for (bool ended = false; !ended && !timedOut;) {
        const bool bounded = deadline != std::chrono::steady_clock::time_point::max();
        const pid_t reaped = ::waitpid(process, &status, bounded ? WNOHANG : 0);
        ended = reaped == process || (reaped < 0 && errno != EINTR);
        if (ended || !bounded || reaped < 0) continue;
        if (std::chrono::steady_clock::now() >= deadline)
            timedOut = true;
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The child is not reaped yet, so its id cannot belong to another process. SIGKILL cannot be
    // caught, and the wait after it collects the status; output read so far is dropped.
    if (timedOut) {
        ::kill(process, SIGKILL);
        while (::waitpid(process, &status, 0) < 0 && errno == EINTR) {
        }
        return std::nullopt;
    }
    // A child ended by a signal or with a status other than 0 gives an empty text, even if it
    // wrote something.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? output : std::string();
}

void ReapInBackground(pid_t process) {
    // A failed start gives -1, and waitpid would take that as any child and collect the status of
    // one that RunAndCapture waits for.
    if (process <= 0) return;
    std::thread([process] {
        while (::waitpid(process, nullptr, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

std::string FindProgram(const std::string& name) {
    auto isProgram = [](const std::string& path) {
        struct stat info {};
        // Folders can have the execute bit too, so only regular files count.
        return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
    };
    if (name.empty()) return {};
    if (name.find('/') != std::string::npos) return isProgram(name) ? name : std::string();
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    // For "/a:/b" the starts are 0 and 3; the last folder ends at 5, so the next start is 6 and
    // the loop stops.
    while (start <= folders.size()) {
        std::size_t end = folders.find(':', start);
        if (end == std::string::npos) end = folders.size();
        std::string folder = folders.substr(start, end - start);
        if (!folder.empty() && isProgram(folder + "/" + name)) return folder + "/" + name;
        start = end + 1;
    }
    return {};
}

}  // namespace kv::base
