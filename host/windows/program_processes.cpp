#include "host/windows/program_processes.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace kv::host {

namespace {

pid_t ParentOf(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    // The command name in parentheses may hold blanks; the state and the parent follow its end.
    const auto end = line.rfind(')');
    if (end == std::string::npos) return 0;
    char state = 0;
    int parent = 0;
    return std::sscanf(line.c_str() + end + 1, " %c %d", &state, &parent) == 2 ? parent : 0;
}

}  // namespace

bool StartedByThisProgram(pid_t pid) {
    const pid_t self = ::getpid();
    for (int depth = 0; depth < 4 && pid > 1; ++depth) {
        pid = ParentOf(pid);
        if (pid == self) return true;
    }
    return false;
}

}  // namespace kv::host
