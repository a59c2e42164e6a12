// Children that end with the test program that started them.
#include "tests/support/child_end.h"

#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>

namespace kv::test {

void EndWithTheTest() {
    const pid_t parent = ::getppid();
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The test program ended before the request took hold.
    if (::getppid() != parent) ::_exit(1);
}

}  // namespace kv::test
