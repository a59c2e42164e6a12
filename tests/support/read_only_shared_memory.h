#pragma once

#include <string>

namespace kv::test {

// A /dev/shm that cannot be written, for the processes of one test: a user and mount namespace of
// their own in which /dev/shm is bound read-only onto itself, as a system mounts it read-only for
// every user. The unprivileged user makes them where the system lets users make namespaces; a test
// that finds none is skipped.

// Puts the calling process, which must have one thread only (a forked child), into such a
// namespace: "" once /dev/shm cannot be written there, else why not.
std::string EnterReadOnlySharedMemory();

// The words (for a POSIX shell) that run the program and arguments written after them in such a
// namespace; where it cannot be made, the program does not start and the run fails. A run of
// "true" so tells whether it can be made.
std::string WithReadOnlySharedMemory();

}  // namespace kv::test
