#pragma once

#include <sys/types.h>

#include <filesystem>
#include <vector>

namespace kv::test {

// The processes blocked in a wait for a lock (flock or fcntl) on file, as the system's lock table
// lists them: the way to see that a process waits for a lock another one holds.
std::vector<pid_t> LockWaiters(const std::filesystem::path& file);

}  // namespace kv::test
