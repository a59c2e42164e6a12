// A running process's start time, read from /proc.
#include "base/process_start_time.h"

#include <fstream>
#include <sstream>

namespace kv::base {

std::string ProcessStartTime(long pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    if (!in || !std::getline(in, stat)) return {};
    // The command name (field 2) may hold blanks and parentheses: the fields after it are counted.
    const std::size_t nameEnd = stat.rfind(')');
    if (nameEnd == std::string::npos) return {};
    std::istringstream fields(stat.substr(nameEnd + 1));
    std::string field, state;
    fields >> state;  // field 3
    if (state == "Z" || state == "X") return {};
    for (int number = 4; number <= 22 && fields >> field; ++number)
        if (number == 22) return field;
    return {};
}

}  // namespace kv::base
