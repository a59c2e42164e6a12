// The waiters for a file's lock, read from /proc/locks.
#include "tests/support/lock_waiters.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace kv::test {

std::vector<pid_t> LockWaiters(const std::filesystem::path& file) {
    std::vector<pid_t> waiters;
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) return waiters;
    // Lines such as "1: -> FLOCK  ADVISORY  WRITE 4711 fe:00:123456 0 EOF"; "->" marks a waiter.
    char device[64];
    std::snprintf(device, sizeof device, "%02x:%02x:%lu", ::major(info.st_dev), ::minor(info.st_dev),
                  static_cast<unsigned long>(info.st_ino));
    std::ifstream locks("/proc/locks");
    for (std::string line; std::getline(locks, line);) {
        std::istringstream fields(line);
        std::string number, arrow, kind, mode, access, where;
        pid_t pid = 0;
        if (fields >> number >> arrow >> kind >> mode >> access >> pid >> where && arrow == "->" && where == device)
            waiters.push_back(pid);
    }
    return waiters;
}

}  // namespace kv::test
