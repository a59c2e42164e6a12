#pragma once

#include <sys/types.h>

#include <filesystem>
#include <vector>

namespace kv::test {

// The living processes (zombies do not count) of the browsers that run on the profile folder, found
// by "--user-data-dir=<folder>" on their command lines; with mainOnly, only the browsers' main
// processes, not their helpers (which carry a "--type=" switch).
std::vector<pid_t> BrowserProcessesOfProfile(const std::filesystem::path& folder, bool mainOnly = false);

}  // namespace kv::test
