// The processes of a process group that still run.
#include "webview/process_group.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace kv::platform {

std::vector<int> LivingProcessesOfGroup(int processGroupId) {
    std::vector<int> members;
    std::error_code ec;
    for (auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        // The command name in parentheses may hold blanks; the fields after it do not.
        auto close = line.rfind(')');
        if (close == std::string::npos || close + 2 > line.size()) continue;
        std::istringstream fields(line.substr(close + 2));
        char state = 0;
        int parent = 0, group = 0;
        fields >> state >> parent >> group;
        if (group == processGroupId && state != 'Z' && state != 'X') members.push_back(std::stoi(name));
    }
    return members;
}

}  // namespace kv::platform
