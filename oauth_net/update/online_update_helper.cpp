// Starting the updater program and reading its version.
#include "oauth_net/update/online_update_helper.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <future>
#include <mutex>
#include <thread>

#include "base/event_loop.h"
#include "base/folders.h"
#include "base/message_box.h"
#include "base/process_spawn.h"
#include "base/shell_execute.h"
#include "oauth_net/update/pipe_server.h"

// Checks, starts and awaits the updater program on behalf of the main thread. DoOnlineUpdate asks
// the updater's version, opens the channel, launches the process and pumps the event loop until it
// ends. Meanwhile the channel's threads fetch the configuration through the handler set in the
// constructor and store the results in FIPC, from where they are copied at the end. The order
// matters: the updater gets only the start channel's path, so the channel must be open before the
// launch.
extern char** environ;

namespace kv::net {

namespace {

// How long the updater may take to tell its version before it is ended.
constexpr std::chrono::seconds kUpdaterVersionLimit{10};

// The updater's answer to "--version", asked on a thread of its own while the window goes on
// painting and answering; an updater that has not answered in time is ended and tells no version.
std::string AskUpdaterVersion(const std::string& updater) {
    std::future<std::string> answer = std::async(std::launch::async, [updater] {
        // No answer becomes an empty text, in which no version is found, so DoOnlineUpdate refuses
        // the updater just like an old one.
        return kv::base::RunAndCapture(updater, {"--version"}, kUpdaterVersionLimit).value_or(std::string());
    });
    auto& loop = kv::base::EventLoop();
    // The zero wait only polls; the pause between polls is left to the event loop.
    while (answer.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        loop.ProcessMessagesOrWait(std::chrono::milliseconds(20));
    return answer.get();
}

constexpr const char* ProductName = "Kalvora";
constexpr const char* ProductFullVersion = "Kalvora 1.21";
// The update files' base address; the updater program knows the server behind it.
constexpr const char* OnlineUpdatePath = "https://update.kalvora.example/KS/64/";
// pkexec's exit statuses when the user dismissed or was refused the authorization.
constexpr int PkexecDismissed = 126;
constexpr int PkexecNotAuthorized = 127;

// Guards updaterLauncher; an empty launcher stands for DefaultLaunch.
std::mutex launcherMutex;
TUpdaterLauncher updaterLauncher;

pid_t Spawn(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    // The pointers refer to the strings in argv, which therefore must stay unchanged until
    // posix_spawn returns.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t process = -1;
    // posix_spawn returns its error rather than setting errno, so it is copied there for the
    // launcher's contract. It does not search PATH: args[0] must be a path.
    const int error = posix_spawn(&process, args[0], nullptr, nullptr, args.data(), environ);
    if (error != 0) {
        errno = error;
        return -1;
    }
    return process;
}

pid_t DefaultLaunch(const std::string& program, const std::vector<std::string>& arguments) {
    std::vector<std::string> argv;
    const std::string pkexec = kv::base::FindProgram("pkexec");
    // With pkexec in front, the process id and exit status seen by DoOnlineUpdate are those of
    // pkexec, which passes on the program's own status once it has run.
    if (!pkexec.empty()) argv.push_back(pkexec);
    argv.push_back(program);
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return Spawn(argv);
}

void ShowError(const std::string& text) { kv::base::ShowMsgBox(text, {}, kv::base::mtError, kv::base::mbOK); }

std::string FullProgramPath() {
    std::error_code error;
    const auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : path.string();
}

// What the waiting thread reports; shared, so a wait abandoned at application end stays valid.
struct TProcessWait {
    std::atomic<bool> ProcessTerminated = false;
    std::atomic<int> ExitStatus = -1;
};

// The version written at at: four numbers of 1 to 9 digits with a dot between them ("3.30.0.92").
// Scanned by hand, as the updater's answer is another program's text.
std::optional<TUpdaterVersion> VersionAt(const std::string& text, std::size_t at) {
    TUpdaterVersion parts{};
    for (std::size_t i = 0; i < parts.size(); ++i) {
        std::size_t end = at;
        while (end < text.size() && end - at < 9 && text[end] >= '0' && text[end] <= '9') ++end;
        // Fails without a digit, or when one of the first three numbers is not followed by a dot.
        // "3.30.0." fails at the fourth number, where no text is left.
        if (end == at || (i + 1 < parts.size() && (end == text.size() || text[end] != '.'))) return std::nullopt;
        // At most nine digits arrive here, so the largest value, 999999999, fits an unsigned.
        parts[i] = static_cast<unsigned>(std::stoul(text.substr(at, end - at)));
        at = end + 1;
    }
    return parts;
}

}  // namespace

std::optional<TUpdaterVersion> ParseUpdaterVersion(const std::string& text) {
    for (std::size_t at = 0; at < text.size(); ++at)
        if (const auto version = VersionAt(text, at)) return version;
    return std::nullopt;
}

bool UpdaterVersionSufficient(const TUpdaterVersion& version) { return version >= MinimumUpdaterVersion; }

void SetUpdaterLauncher(TUpdaterLauncher launcher) {
    std::lock_guard lock(launcherMutex);
    updaterLauncher = std::move(launcher);
}

TOnlineUpdateHelper::TOnlineUpdateHelper(const std::string& appName)
    : FAppName(appName.empty() ? ProductName : appName), FIPC(std::make_unique<TIPCClass>()) {
    // Runs on a channel thread while DoOnlineUpdate waits, and reads the helper's fields without a
    // lock; they must not be changed during a run.
    FIPC->OnSetConfigurationDataForUpdate = [this](TIPCClass& ipc) {
        ipc.FreeStartIPC();
        ipc.Language = Language;
        ipc.AppExePath = FullProgramPath();
        ipc.UpdateAppName = FAppName;
        ipc.DataPath = DataPath;
        ipc.ProgramPath = GetProgramPath();
        ipc.ProxySettings = {ProxyServer, ProxyPort, ProxyUserName, ProxyPassword};
        ipc.AppUserAgent = ProductName;
        ipc.AppFullVersion = ProductFullVersion;
        ipc.OnlineUpdatePath = OnlineUpdatePath;
        ipc.IgnoreListFileName = DataPath.empty() ? std::string() : kv::base::IncludeTrailingPathDelimiter(DataPath) + "ignore.dat";
    };
}

TOnlineUpdateHelper::~TOnlineUpdateHelper() = default;

std::string TOnlineUpdateHelper::GetProgramPath() { return kv::base::ProgramFolder(); }

bool TOnlineUpdateHelper::UpdaterInstalled() const {
    // A file without execute permission counts as not installed.
    return access((kv::base::IncludeTrailingPathDelimiter(UpdaterFolder) + UpdaterFileName).c_str(), X_OK) == 0;
}

bool TOnlineUpdateHelper::DoOnlineUpdate() {
    // Cleared first, so that an early return does not leave the results of a previous run.
    MustRestart = false;
    UpdateSuccDone = false;
    LastUpdate = 0;
    const std::string updater = kv::base::IncludeTrailingPathDelimiter(UpdaterFolder) + UpdaterFileName;

    if (!UpdaterInstalled()) {
        ShowError("Für diese Installation ist kein Aktualisierungsprogramm vorhanden. Kalvora wird über die "
                  "Paketverwaltung Ihres Systems aktualisiert.");
        return false;
    }
    const std::optional<TUpdaterVersion> version = ParseUpdaterVersion(AskUpdaterVersion(updater));
    if (!version || !UpdaterVersionSufficient(*version)) {
        ShowError("File Kestrun.exe is too old, reinstall application to fix this error.");
        return false;
    }
    if (!FIPC->SetIPCForOnlineUpdate()) {
        ShowError("Kann Prozesskommunikation nicht erstellen, die Ausführung ist daher nicht möglich.");
        return false;
    }

    if (EnableMainForm) EnableMainForm(false);
    // From here on every return gives the window its input back, a failed start included; the
    // checks above return before the window was disabled.
    struct TEnableAgain {
        const std::function<void(bool)>& enable;
        ~TEnableAgain() {
            if (enable) enable(true);
        }
    } enableAgain{EnableMainForm};

    TUpdaterLauncher launch;
    {
        std::lock_guard lock(launcherMutex);
        // Copied under the lock but called outside it, so a slow start does not block
        // SetUpdaterLauncher.
        launch = updaterLauncher ? updaterLauncher : TUpdaterLauncher(DefaultLaunch);
    }
    const pid_t process = launch(updater, {"OnlineUpdate", PipePath(StartIPCName).string()});
    if (process < 0) {
        ShowError("Fehler beim Ausführen: " + std::string(std::strerror(errno)));
        return false;
    }

    auto wait = std::make_shared<TProcessWait>();
    // waitpid blocks, so it gets its own thread; detached, because the application may close while
    // the updater still runs.
    std::thread([wait, process] {
        int status = 0;
        while (waitpid(process, &status, 0) < 0 && errno == EINTR) {
        }
        // Stored before ProcessTerminated, so whoever sees the end also sees the status. An end by
        // signal gives -1, which matches neither pkexec status.
        wait->ExitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        wait->ProcessTerminated = true;
    }).detach();
    while (!wait->ProcessTerminated && !kv::base::EventLoop().Terminated()) kv::base::WaitProcessingMessages(100);

    MustRestart = FIPC->MustRestart();
    UpdateSuccDone = FIPC->UpdateSuccDone();
    LastUpdate = FIPC->LastUpdate();
    // The updater itself might also exit with 126 or 127, so these count as a refusal only when it
    // reported no success.
    if (wait->ProcessTerminated &&
        (wait->ExitStatus == PkexecDismissed || wait->ExitStatus == PkexecNotAuthorized) && !UpdateSuccDone) {
        ShowError("Fehler beim Ausführen: Die Berechtigung zum Aktualisieren wurde nicht erteilt.");
        return false;
    }
    // Tells only that the run is over; whether the update succeeded is in UpdateSuccDone.
    return true;
}

}  // namespace kv::net
