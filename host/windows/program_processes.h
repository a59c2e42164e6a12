#pragma once

#include <sys/types.h>

namespace kv::host {

// Whether this program started the process, itself or through a starter below it (a browser and
// its helpers): their windows are the program's windows.
bool StartedByThisProgram(pid_t pid);

}  // namespace kv::host
