#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kv::host {

// The switches of the program run that repairs the installation: unpack the UI archive again, check
// the dependencies, and end without a window.
inline const std::vector<std::string> RepairSwitches = {"/InstallKVData", "/CheckDepencies", "/QUIT"};

// How a repair run ended.
struct TRepairOutcome {
    bool Started = false;
    int StartError = 0;     // errno of a failed start
    bool Elevated = false;  // started through pkexec
    bool Finished = false;  // false when the program ended while waiting
    int ExitStatus = -1;    // the run's exit code; -1 when it ended by a signal
};

// Runs programFile with the repair switches and waits for its end with the event loop running.
// Writing into the program folder needs rights the user may not have: then the run is started through
// pkexec (when installed), which asks for them.
TRepairOutcome RunRepair(const std::string& programFile, const std::string& programFolder);

// The German text of an outcome that is no success; empty for a successful repair.
std::string RepairFailureText(const TRepairOutcome& outcome);

}  // namespace kv::host
