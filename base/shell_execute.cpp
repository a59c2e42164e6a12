// Opening documents and addresses with the user's programs, checked first, and waiting for programs.
#include "base/shell_execute.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <thread>

#include "base/case_mapping.h"
#include "base/event_loop.h"
#include "base/process_spawn.h"

namespace kv::base {
namespace {

// Shared by both waiting functions, which read it in their loops; ShellExecuteAndWait clears it
// when it begins. Atomic, so it may be set from another thread.
std::atomic<bool> abortWait{false};

// Guards documentOpener. Readers get a copy through DocumentOpener, so the lock is not held while
// a program is started.
std::mutex openerLock;
std::string documentOpener = "xdg-open";

std::string DocumentOpener() {
    std::lock_guard lock(openerLock);
    return documentOpener;
}

// The URL scheme of a target in lower case, or nothing for a plain path.
std::optional<std::string> SchemeOf(std::string_view target) {
    std::size_t colon = target.find(':');
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    for (std::size_t i = 0; i < colon; ++i) {
        char c = target[i];
        bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        // The first character must be a letter; digits, "+", "-" and "." are accepted only after
        // it.
        if (!letter && (i == 0 || !((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'))) return std::nullopt;
    }
    return LowerCaseText(target.substr(0, colon));
}

// A target in the form the opener or an associated program may get: web addresses of the allowed
// schemes, and existing local files and folders with an absolute path (so none can pass for an option).
std::optional<std::string> CheckedTarget(const std::string& target) {
    if (SchemeOf(target)) {
        if (!IsAllowedWebAddress(target)) return std::nullopt;
        return target;
    }
    std::error_code error;
    // A relative path is resolved against this process's current folder, not the folder the
    // program is to start in. "-x" becomes "/current/-x" and so cannot be read as an option. The
    // check for an empty target below keeps it from passing as the current folder.
    std::filesystem::path path = std::filesystem::absolute(target, error);
    if (error || target.empty() || !std::filesystem::exists(path, error)) return std::nullopt;
    return path.string();
}

// Returns only the program of the first Exec line; its arguments and placeholders are dropped, so
// "Exec=/usr/bin/foo %U" gives "/usr/bin/foo". Empty when the file cannot be read or has no such
// line.
std::string ExecProgramOfDesktopEntry(const std::filesystem::path& entry) {
    std::ifstream in(entry);
    std::string line;
    bool inMainGroup = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line.front() == '[') {
            // Other groups, such as those of a desktop entry's extra actions, may have Exec lines
            // of their own, which must not be taken for the main one.
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        if (!inMainGroup || line.rfind("Exec=", 0) != 0) continue;
        std::string command = line.substr(5);
        std::size_t start = command.find_first_not_of(' ');
        if (start == std::string::npos) return {};
        // A quoted program may contain spaces: "/opt/My App/run" in quotes is returned whole,
        // without them. If the closing quote is missing, the rest of the line is taken.
        if (command[start] == '"') {
            std::size_t end = command.find('"', start + 1);
            return command.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
        }
        std::size_t end = command.find(' ', start);
        return command.substr(start, end == std::string::npos ? std::string::npos : end - start);
    }
    return {};
}

// The desktop entry file of a name such as "firefox.desktop", searched in the XDG data folders.
std::filesystem::path FindDesktopEntry(const std::string& name) {
    // The order is the precedence: the user's own data folder comes first, so an entry there wins
    // over a system-wide one of the same name.
    std::vector<std::string> folders;
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    if (dataHome && *dataHome)
        folders.push_back(dataHome);
    else if (home)
        folders.push_back(std::string(home) + "/.local/share");
    const char* dataDirs = std::getenv("XDG_DATA_DIRS");
    std::string dirs = dataDirs && *dataDirs ? dataDirs : "/usr/local/share:/usr/share";
    // Splits at the colons and skips empty parts: "/a::/b" gives "/a" and "/b". After the last
    // part start is one past the size, which ends the loop.
    for (std::size_t start = 0; start <= dirs.size();) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        if (end > start) folders.push_back(dirs.substr(start, end - start));
        start = end + 1;
    }
    for (const auto& folder : folders) {
        std::filesystem::path candidate = std::filesystem::path(folder) / "applications" / name;
        std::error_code error;
        if (std::filesystem::is_regular_file(candidate, error)) return candidate;
    }
    return {};
}

std::string FirstLine(const std::string& text) {
    // Without a line break find gives npos and the whole text is taken.
    std::string line = text.substr(0, text.find('\n'));
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    return line;
}

// Starts the target: a program directly (when allowed), anything else through the opener or the
// associated program.
pid_t Launch(const std::string& fileName, const std::vector<std::string>& parameters, const std::string& folder,
             bool viaAssociatedProgram, bool mayBeProgram = true) {
    // The program lookup comes first, so a name that FindProgram resolves is run with the
    // parameters and does not reach the target check. Addresses skip the lookup.
    if (mayBeProgram && !SchemeOf(fileName)) {
        std::string program = FindProgram(fileName);
        if (!program.empty()) return SpawnProgram(program, parameters, folder);
    }
    std::optional<std::string> target = CheckedTarget(fileName);
    if (!target) {
        // A refused target is reported as -1 with errno set; the callers take only a process id
        // above 0 as success.
        errno = EINVAL;
        return -1;
    }
    // If no associated program is found, control falls through to the opener. The associated
    // program gets the target first and then the parameters.
    if (viaAssociatedProgram) {
        std::string program = GetAssociatedProgram(*target);
        if (!program.empty()) {
            std::vector<std::string> arguments{*target};
            arguments.insert(arguments.end(), parameters.begin(), parameters.end());
            return SpawnProgram(program, arguments, folder);
        }
    }
    // The opener gets the target alone; parameters are not passed on.
    return SpawnProgram(DocumentOpener(), {*target}, folder);
}

}  // namespace

bool IsAllowedWebAddress(std::string_view target) {
    auto scheme = SchemeOf(target);
    // SchemeOf has already lowered the case, so "HTTPS:" passes as well. A plain path has no
    // scheme and gives false.
    return scheme && (*scheme == "http" || *scheme == "https" || *scheme == "mailto");
}

void SetDocumentOpener(std::string program) {
    std::lock_guard lock(openerLock);
    documentOpener = std::move(program);
}

// Goes from target to program in steps: MIME type, name of the default desktop entry, its file,
// its Exec program, and that program's path. Any step without a result ends the search with an
// empty string.
std::string GetAssociatedProgram(const std::string& target) {
    if (target.empty()) return {};
    std::string mimeType;
    if (auto scheme = SchemeOf(target))
        mimeType = "x-scheme-handler/" + *scheme;
    else
        mimeType = FirstLine(RunAndCapture("xdg-mime", {"query", "filetype", target}));
    if (mimeType.empty()) return {};
    std::string entryName = FirstLine(RunAndCapture("xdg-mime", {"query", "default", mimeType}));
    // The name is appended to the applications folders, so one with a slash could lead out of
    // them.
    if (entryName.empty() || entryName.find('/') != std::string::npos) return {};
    std::filesystem::path entry = FindDesktopEntry(entryName);
    if (entry.empty()) return {};
    return FindProgram(ExecProgramOfDesktopEntry(entry));
}

// The child is not reaped here: the caller gets its process id and has to wait for it or hand it
// to ReapInBackground, or it stays a zombie after it ends.
bool ShellExecuteProcess(const std::string& fileName, const std::vector<std::string>& parameters,
                         const std::string& folder, pid_t& process) {
    process = Launch(fileName, parameters, folder, false);
    return process > 0;
}

bool ShellExecuteFile(const std::string& fileName, const std::vector<std::string>& parameters,
                      const std::string& folder, bool viaAssociatedProgram) {
    pid_t process = Launch(fileName, parameters, folder, viaAssociatedProgram);
    // Nobody waits for this process, so its exit status has to be collected in the background.
    ReapInBackground(process);
    return process > 0;
}

bool OpenDocument(const std::string& target, bool viaAssociatedProgram) {
    // Documents and web addresses only: a target never runs as a program of its own here.
    pid_t process = Launch(target, {}, {}, viaAssociatedProgram, false);
    ReapInBackground(process);
    return process > 0;
}

// True means that the program was started, not that it ended or succeeded: a timeout, an abort or
// the end of the event loop gives true as well. The exit status is not passed on.
bool ShellExecuteAndWait(const std::string& fileName, const std::vector<std::string>& parameters,
                         const std::string& folder, std::uint32_t timeoutMs) {
    // Cleared before the start, so an abort meant for an earlier wait does not end this one.
    abortWait = false;
    pid_t process = -1;
    if (!ShellExecuteProcess(fileName, parameters, folder, process)) return false;

    const auto start = std::chrono::steady_clock::now();
    // The steady clock keeps the limit independent of changes to the system time.
    auto timedOut = [&] {
        return timeoutMs != WaitForever &&
               std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(timeoutMs);
    };
    bool ended = false;
    // The limit is checked only between passes of at least 100 ms: with 250 ms the wait ends after
    // about 300. With 0 the loop is not entered.
    while (!ended && !abortWait && !EventLoop().Terminated() && !timedOut()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // Keeps the program responding during the wait; a handler run here can also call
        // AbortShellExecuteWait.
        EventLoop().ProcessMessages();
        // WNOHANG returns 0 while the child still runs. ECHILD means there is no such child left
        // to wait for, for example because it was reaped elsewhere, so it counts as ended too.
        pid_t done = ::waitpid(process, nullptr, WNOHANG);
        ended = done == process || (done < 0 && errno == ECHILD);
    }
    // The program is not killed when the wait is given up; it runs on and is reaped once it ends.
    if (!ended) ReapInBackground(process);
    return true;
}

void WaitProcessingMessages(std::uint32_t milliseconds) {
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        // Messages are processed before the time is checked, so even a wait of 0 milliseconds
        // handles those pending.
        EventLoop().ProcessMessages();
        if (abortWait) break;
        EventLoop().ProcessMessages();
        if (EventLoop().Terminated() ||
            std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(milliseconds))
            break;
        // A short pause keeps the wait from spinning a processor core.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Only sets the flag: a running wait sees it at its next check, after its current pause and
// message pass. The started program is left running.
void AbortShellExecuteWait() { abortWait = true; }

}  // namespace kv::base
