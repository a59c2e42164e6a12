#pragma once

#include <sys/types.h>

namespace kv::test {

// Called in a child right after fork, before exec, with the pid the test program had before the
// fork: the child is killed when the test program ends, also when that is killed itself (a
// time-out), so no program or screen a test started outlives it. The signal comes when the thread
// that forked ends: call it only in children of a test's own thread.
void EndWithTheTest(pid_t test);

}  // namespace kv::test
