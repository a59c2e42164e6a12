#pragma once

#include <vector>

namespace kv::platform {

// The processes of a process group that still run; zombies, which only wait for their parent to
// collect them, do not count.
std::vector<int> LivingProcessesOfGroup(int processGroupId);

}  // namespace kv::platform
