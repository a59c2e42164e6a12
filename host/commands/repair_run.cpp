// The program run that repairs the installation: the UI archive unpacked again, the dependencies checked.
#include "host/commands/repair_run.h"

#include "host/instance/install_switches.h"

#include "base/event_loop.h"
#include "base/process_spawn.h"
#include "base/shell_execute.h"

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <thread>

namespace kv::host {

namespace {

// pkexec's exit statuses when the user dismissed or was refused the authorization.
constexpr int PkexecDismissed = 126;
constexpr int PkexecNotAuthorized = 127;

// What the waiting thread reports; shared, so a wait abandoned at the program's end stays valid.
struct TProcessWait {
    std::atomic<bool> Ended = false;
    std::atomic<int> ExitStatus = -1;
};

}  // namespace

// An unwritable folder switches the start to pkexec if FindProgram finds it; without pkexec the
// program is started directly with the user's own rights. The child is awaited on a detached
// thread, so this thread can keep handling messages in steps of 100 while the repair runs.
TRepairOutcome RunRepair(const std::string& programFile, const std::string& programFolder) {
    TRepairOutcome outcome;
    std::string program = programFile;
    std::vector<std::string> arguments = RepairSwitches;
    if (access(programFolder.c_str(), W_OK) != 0) {
        if (std::string pkexec = kv::base::FindProgram("pkexec"); !pkexec.empty()) {
            // pkexec takes the program to run as its first argument, so programFile has to stand
            // before the switches: programFile, "/InstallKVData", "/CheckDepencies", "/QUIT".
            arguments.insert(arguments.begin(), programFile);
            program = pkexec;
            outcome.Elevated = true;
        }
    }
    const pid_t process = kv::base::SpawnProgram(program, arguments, programFolder);
    if (process < 0) {
        // errno is read at once, since a later library call may overwrite it; RepairFailureText
        // turns it into words.
        outcome.StartError = errno;
        return outcome;
    }
    outcome.Started = true;
    auto wait = std::make_shared<TProcessWait>();
    std::thread([wait, process] {
        int status = 0;
        // A signal can interrupt the wait while the child still runs; EINTR therefore means
        // waiting again.
        while (waitpid(process, &status, 0) < 0 && errno == EINTR) {
        }
        wait->ExitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        // Set after ExitStatus: whoever sees Ended as true can rely on the status being there.
        // Swapped, the waiting loop could end and read the initial -1.
        wait->Ended = true;
    }).detach();
    while (!wait->Ended && !kv::base::EventLoop().Terminated()) kv::base::WaitProcessingMessages(100);
    // Ended is read before ExitStatus, matching the order in which the thread writes them.
    outcome.Finished = wait->Ended;
    outcome.ExitStatus = wait->ExitStatus;
    return outcome;
}

std::string RepairFailureText(const TRepairOutcome& outcome) {
    if (!outcome.Started)
        return "Die Prüfung und Reparatur konnte nicht gestartet werden: " +
               std::string(std::strerror(outcome.StartError));
    // 126 and 127 get this meaning only for an elevated run; without pkexec they fall through to
    // the general text with the status number.
    if (outcome.Elevated &&
        (outcome.ExitStatus == PkexecDismissed || outcome.ExitStatus == PkexecNotAuthorized))
        return "Die Prüfung und Reparatur wurde nicht ausgeführt: Die Berechtigung dazu wurde nicht erteilt.";
    if (outcome.ExitStatus == ExitCodeQuit) return {};
    if (outcome.ExitStatus == ExitCodeInstallFailed)
        return "Die Reparatur ist fehlgeschlagen: Die Programmoberfläche konnte nicht aus kv.piz entpackt "
               "werden. "
               "Eine Neuinstallation sollte das Problem beheben.";
    return "Die Prüfung und Reparatur wurde mit einem Fehler beendet (Status " +
           std::to_string(outcome.ExitStatus) + ").";
}

}  // namespace kv::host
