// Finding a profile's browser processes by their command lines.
#include "tests/support/browser_processes.h"

#include <fstream>
#include <string>

namespace kv::test {

// Scans /proc and keeps each process that has the exact profile switch among its arguments, so the
// folder must be spelled as the browser received it.
std::vector<pid_t> BrowserProcessesOfProfile(const std::filesystem::path& folder, bool mainOnly) {
    const std::string wanted = "--user-data-dir=" + folder.string();
    std::vector<pid_t> found;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        // Process folders have purely numeric names, which also keeps the later stoi from failing
        // on a name such as "self".
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream in(entry.path() / "cmdline", std::ios::binary);
        bool profile = false, helper = false;
        for (std::string argument; std::getline(in, argument, '\0');) {
            profile = profile || argument == wanted;
            helper = helper || argument.rfind("--type=", 0) == 0;
        }
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        // The state letter follows the parenthesised program name in stat, as in "812 (chrome) Z".
        const bool zombie = line.find(") Z") != std::string::npos;
        if (profile && !zombie && !(mainOnly && helper)) found.push_back(static_cast<pid_t>(std::stoi(name)));
    }
    return found;
}

}  // namespace kv::test
