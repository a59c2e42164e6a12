// Running the UI folder's PHP scripts through php-cgi with their parameters and a time limit.
#include "host/einvoice/cgi_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <thread>

#include "base/process_spawn.h"
#include "base/run_folders.h"
#include "base/runtime_check.h"
#include "base/string_list.h"
#include "host/einvoice/cgi_parameter_files.h"
#include "host/browser/ui_origin.h"

extern char** environ;

namespace kv::host {
namespace {

// The UI folder's settings for php-cgi, beside the scripts.
constexpr const char* kPHPSettingsFolder = "php_settings";

// A file descriptor closed when it goes out of scope.
class TFd {
public:
    TFd() = default;
    explicit TFd(int fd) : FFd(fd) {}
    ~TFd() { Close(); }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    int Get() const { return FFd; }
    void Reset(int fd) {
        Close();
        FFd = fd;
    }
    void Close() {
        if (FFd >= 0) ::close(FFd);
        FFd = -1;
    }

private:
    int FFd = -1;
};

struct TPipe {
    TFd Read, Write;
};

bool OpenPipe(TPipe& pipe) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return false;
    pipe.Read.Reset(ends[0]);
    pipe.Write.Reset(ends[1]);
    return true;
}

std::string ProgramFolder() {
    std::error_code error;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string("/") : self.parent_path().string() + "/";
}

std::string FileNameOf(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The folder part with its trailing slash; empty for a bare name.
std::string FolderOf(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Kills the script's whole process group and collects it, whatever way the run ends.
class TChild {
public:
    explicit TChild(pid_t process) : FProcess(process) {}
    ~TChild() {
        if (FProcess <= 0) return;
        ::kill(-FProcess, SIGKILL);
        Wait();
    }
    TChild(const TChild&) = delete;
    TChild& operator=(const TChild&) = delete;
    void Wait() {
        int status = 0;
        while (::waitpid(FProcess, &status, 0) < 0 && errno == EINTR) {
        }
        FProcess = -1;
    }
    // Waits for the end until the deadline; false when the script is still running then (the
    // destructor kills it).
    bool WaitUntil(std::chrono::steady_clock::time_point deadline) {
        int status = 0;
        for (;;) {
            pid_t ended = ::waitpid(FProcess, &status, WNOHANG);
            if (ended == FProcess || (ended < 0 && errno != EINTR)) {
                FProcess = -1;
                return true;
            }
            if (std::chrono::steady_clock::now() >= deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

private:
    pid_t FProcess;
};

// Reads standard output and standard error until both are closed or the deadline passes; false on
// the deadline.
bool CollectOutput(int out, int err, TCGIOutput& output, std::chrono::steady_clock::time_point deadline) {
    pollfd fds[2] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
    std::string* targets[2] = {&output.Output, &output.Errors};
    int open = 2;
    char buffer[65536];
    while (open > 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        int ready = ::poll(fds, 2, static_cast<int>(std::min<long long>(left.count(), 1000)));
        if (ready < 0) {
            if (errno == EINTR) continue;
            return true;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                targets[i]->append(buffer, static_cast<std::size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                fds[i].fd = -1;
                --open;
            }
        }
    }
    return true;
}

std::string Seconds(std::chrono::milliseconds limit) {
    return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limit).count());
}

// A CGI program that is not there: the sentence the start box would give for its package.
std::string MissingProgramSentence(int error) {
    if (error != ENOENT) return {};
    for (const auto& package : base::RuntimePackages())
        if (package.Program == "php-cgi")
            return "Das Paket " + package.Package + " (" + package.Purpose + ") ist nicht installiert; "
                   "installieren Sie es zum Beispiel mit: sudo apt install " + package.Package + "\n";
    return {};
}

// The name part of an environment entry "NAME=value".
std::string_view EntryName(const std::string& entry) {
    return std::string_view(entry).substr(0, entry.find('='));
}

bool HasParameterNamed(const base::TStringList& params, std::string_view name) {
    for (int i = 0; i < params.Count(); ++i)
        if (params.Names(i) == name) return true;
    return false;
}

}  // namespace

std::string PHPCGIPath(const std::string& uiRootFolder) {
    std::string bundled = uiRootFolder;
    if (!bundled.empty() && bundled.back() != '/') bundled += '/';
    bundled += "php83_x64/php-cgi";
    if (::access(bundled.c_str(), X_OK) == 0) return bundled;
    return base::FindProgram("php-cgi");
}

void GetEnvironmentList(base::TStringList& list) {
    list.Clear();
    for (char** entry = environ; entry && *entry; ++entry) list.Add(*entry);
}

std::vector<std::string> BuildCGIEnvironment(const std::string& scriptFile, const base::TStringList& params,
                                             TCGIParameterFiles& files) {
    std::vector<std::string> environment{"GATEWAY_INTERFACE=CGI/1.1",
                                         "SERVER_PROTOCOL=HTTP/1.1",
                                         "SCRIPT_FILENAME=" + scriptFile,
                                         "SCRIPT_NAME=" + FileNameOf(scriptFile),
                                         "REDIRECT_STATUS=200",
                                         std::string("SERVER_SIGNATURE=") + CGIServerName,
                                         std::string("SERVER_NAME=") + CGIServerName,
                                         std::string("WEBURL=") + UIOrigin + "/"};
    // Of the program's own environment only PATH passes on: the scripts start qpdf through it. Any
    // other entry could change what php-cgi does, and a check's verdict with it: DOCUMENT_ROOT makes it
    // read a .user.ini in every folder from there down to the UI folder, PHPRC replaces the system's
    // php.ini, PATH_TRANSLATED or QUERY_STRING change the request. The script's temp folder is the run
    // folder, and php-cgi reads the UI folder's settings after the system's own (the empty first entry
    // of the list stands for those), never a folder the session names.
    base::TStringList inherited;
    GetEnvironmentList(inherited);
    for (int i = 0; i < inherited.Count(); ++i) {
        const std::string_view name = EntryName(inherited[i]);
        if (name != "PATH") continue;
        // A parameter of that name stands in its place; of two inherited entries the first counts,
        // as it does for a program.
        if (!HasParameterNamed(params, name)) environment.push_back(inherited[i]);
        break;
    }
    environment.push_back("TMPDIR=" + files.MakeFolder().string());
    environment.push_back("PHP_INI_SCAN_DIR=:" + FolderOf(scriptFile) + kPHPSettingsFolder);
    for (int i = 0; i < params.Count(); ++i) {
        std::string name = params.Names(i);
        std::string value = params.ValueFromIndex(i);
        if (base::SameTextIgnoreCase(name, "path")) value = ProgramFolder() + ":" + value;
        environment.push_back(name + "=" + files.EnvironmentValue(value));
    }
    return environment;
}

bool RunCGIProgram(const std::string& scriptFile, const std::string& cgiProgram,
                   const base::TStringList& params, TCGIOutput& output, std::chrono::milliseconds timeLimit) {
    output = {};
    TCGIParameterFiles files;
    std::vector<std::string> environment = BuildCGIEnvironment(scriptFile, params, files);
    std::vector<char*> envp;
    for (auto& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);

    TPipe out, err;
    if (!OpenPipe(out) || !OpenPipe(err))
        throw CGIException(std::string("Can't create CGI pipe ") + std::strerror(errno));

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A group of its own, so that a time-out ends the script together with whatever it started.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out.Write.Get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err.Write.Get(), STDERR_FILENO);
    const std::string folder = FolderOf(scriptFile);
    if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    // The script path stands as the whole command line; the script is found through SCRIPT_FILENAME.
    std::string commandLine = scriptFile;
    char* argv[] = {commandLine.data(), nullptr};
    pid_t process = -1;
    int error = cgiProgram.empty()
                    ? ENOENT
                    : ::posix_spawn(&process, cgiProgram.c_str(), &actions, &attributes, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    out.Write.Close();
    err.Write.Close();
    if (error != 0)
        throw CGIException(MissingProgramSentence(error) + "Can't run CGI command " + cgiProgram + " " +
                           scriptFile + " ==> " + std::strerror(error));

    TChild child(process);
    // The script may outlive this process: its temp folder stays until it has ended too.
    base::RunFolders::RecordHelper(files.Folder(), process);
    const auto deadline = std::chrono::steady_clock::now() + timeLimit;
    // A script that closed its output may still run: the time limit holds for its end as well.
    if (!CollectOutput(out.Read.Get(), err.Read.Get(), output, deadline) || !child.WaitUntil(deadline))
        throw CGITimeLimitException("Zeitüberschreitung beim Aufruf von " + FileNameOf(scriptFile) +
                                    ": ein Skript darf höchstens " + Seconds(timeLimit) +
                                    " Sekunden laufen und wurde beendet.");
    return !output.Output.empty();
}

namespace {

// The seconds of PHP's "Maximum execution time of N seconds exceeded", read by a plain scan: the
// errors are the script's output and may be of any length.
std::string PHPTimeLimitSeconds(const std::string& errors) {
    static const std::string kLead = "Maximum execution time of ";
    for (std::size_t at = errors.find(kLead); at != std::string::npos; at = errors.find(kLead, at + 1)) {
        const std::size_t digits = at + kLead.size();
        std::size_t end = digits;
        while (end < errors.size() && end - digits < 10 && errors[end] >= '0' && errors[end] <= '9') ++end;
        if (end > digits) return errors.substr(digits, end - digits);
    }
    return {};
}

}  // namespace

std::string CGIRunFailedText(const std::string& errors) {
    if (const std::string seconds = PHPTimeLimitSeconds(errors); !seconds.empty())
        return "Die Verarbeitung hat länger gedauert, als PHP einem Skript erlaubt (" + seconds +
               " Sekunden Rechenzeit).\nAufruf gescheitert " + std::strerror(ETIME);
    // PHP begins its messages with an empty line.
    const std::size_t start = std::min(errors.find_first_not_of("\r\n"), errors.size());
    const std::string reason = errors.substr(start, errors.find_first_of("\r\n", start) - start);
    return "Aufruf gescheitert " + (reason.empty() ? std::string(std::strerror(EPIPE)) : reason);
}

std::string CGIRunFailedText(const CGITimeLimitException& timeLimit) {
    return std::string(timeLimit.what()) + "\nAufruf gescheitert " + std::strerror(ETIME);
}

}  // namespace kv::host
