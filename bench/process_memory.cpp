// The memory of a process tree, read from /proc.
#include "bench/process_memory.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>

namespace kv::bench {

namespace {

// The parent of each running process.
std::multimap<pid_t, pid_t> ChildrenByParent() {
    // Keyed by parent, so that equal_range later gives all children of one process in one lookup:
    // the stat line "42 (a b) S 7 ..." is stored as 7 -> 42.
    std::multimap<pid_t, pid_t> children;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        // Processes are the entries whose names are digits throughout; /proc also holds others,
        // such as "meminfo" and "self".
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string text;
        // A process may end between the listing and this read; it is then left out.
        if (!std::getline(stat, text)) continue;
        // "pid (name) state ppid ...": the name may hold blanks and brackets, so read after the last ')'.
        const auto close = text.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(text.substr(close + 1));
        std::string state;
        pid_t parent = 0;
        if (rest >> state >> parent) children.emplace(parent, std::atoi(name.c_str()));
    }
    return children;
}

long FieldKiB(const std::string& file, const std::string& field) {
    std::ifstream in(file);
    // The colon belongs to field, so "Pss:" does not match "Pss_Anon:". From "Pss:    1234 kB",
    // stol skips the blanks and stops before the unit, giving 1234. A file that cannot be opened
    // yields no lines and so -1.
    for (std::string line; std::getline(in, line);)
        if (line.starts_with(field)) return std::stol(line.substr(field.size()));
    return -1;
}

}  // namespace

std::vector<pid_t> ProcessTree(pid_t root) {
    const auto children = ChildrenByParent();
    std::vector<pid_t> tree = {root};
    // The vector is both result and work list: children appended here are visited later in the
    // same loop. It is walked by index because push_back may invalidate iterators.
    for (std::size_t i = 0; i < tree.size(); ++i) {
        auto [first, last] = children.equal_range(tree[i]);
        for (auto it = first; it != last; ++it) tree.push_back(it->second);
    }
    return tree;
}

TTreeMemory TreePss(pid_t root) {
    TTreeMemory memory;
    for (pid_t pid : ProcessTree(root)) {
        const long pss = FieldKiB("/proc/" + std::to_string(pid) + "/smaps_rollup", "Pss:");
        if (pss < 0) continue;  // ended meanwhile
        memory.PssKiB += pss;
        ++memory.Processes;
    }
    return memory;
}

long ResidentKiB(pid_t pid) {
    return FieldKiB("/proc/" + std::to_string(pid) + "/status", "VmRSS:");
}

TTreeMemory SettledTreePss(pid_t root, int minMs, int maxMs) {
    using namespace std::chrono;
    // Taken before the first wait, so minMs counts towards maxMs: with 1000 and 15000, about 14 s
    // are left for further samples.
    const auto start = steady_clock::now();
    std::this_thread::sleep_for(milliseconds(minMs));
    TTreeMemory last = TreePss(root);
    while (steady_clock::now() - start < milliseconds(maxMs)) {
        std::this_thread::sleep_for(250ms);
        const TTreeMemory now = TreePss(root);
        // Each sample is compared with the one just before it, and a fall counts as movement like
        // a rise: 50000 then 51024 KiB is settled, 50000 then 48900 is not.
        const bool settled = now.Processes == last.Processes && std::labs(now.PssKiB - last.PssKiB) <= 1024;
        last = now;
        if (settled) break;
    }
    return last;
}

}  // namespace kv::bench
