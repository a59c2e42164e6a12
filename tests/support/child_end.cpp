// Children that end with the test program that started them.
#include "tests/support/child_end.h"

#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>

namespace kv::test {

void EndWithTheTest(pid_t test) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The test program ended before the request took hold: the child has been handed to another
    // parent already, so no signal would come.
    if (::getppid() != test) ::_exit(127);
}

}  // namespace kv::test
