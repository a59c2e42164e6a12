// A test server written in Python that runs for as long as an object lives.
#include "tests/support/python_peer.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>

namespace kv::test {

namespace {

// The caller owns what comes back: it must close readEnd and reap the child. Standard error stays
// that of the test.
pid_t StartPython(const std::vector<std::string>& arguments, int& readEnd) {
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeEnds[1], 1);
        std::vector<char*> argv{const_cast<char*>("/usr/bin/python3")};
        for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        // Reached only when execv fails. _exit leaves the test's copied stdio buffers and exit
        // handlers alone, and the parent just sees the output end.
        _exit(127);
    }
    // While the parent held a write end itself, its reads would never reach end of file.
    close(pipeEnds[1]);
    readEnd = pipeEnds[0];
    return pid;
}

}  // namespace

TPythonPeer::TPythonPeer(const std::string& script, const std::vector<std::string>& arguments) {
    // With -u Python does not buffer its output; into a pipe, the READY line could otherwise stay
    // in the buffer.
    std::vector<std::string> all{"-u", script};
    all.insert(all.end(), arguments.begin(), arguments.end());
    int readEnd = -1;
    FPid = StartPython(all, readEnd);
    FILE* output = fdopen(readEnd, "r");
    char line[512];
    while (fgets(line, sizeof line, output))
        if (sscanf(line, "READY %d", &FPort) == 1) break;
    // The peer keeps writing into a pipe nobody reads; it prints nothing after READY.
    fclose(output);
    // The port is still 0 when the output ended without a READY line. A throwing constructor gets
    // no destructor call, so the child is reaped here.
    if (FPort == 0) {
        kill(FPid, SIGKILL);
        waitpid(FPid, nullptr, 0);
        FPid = -1;
        throw std::runtime_error("test peer " + script + " did not start");
    }
}

TPythonPeer::~TPythonPeer() {
    if (FPid > 0) {
        kill(FPid, SIGTERM);
        waitpid(FPid, nullptr, 0);
    }
}

std::string RunPython(const std::string& program, const std::vector<std::string>& arguments) {
    std::vector<std::string> all{"-c", program};
    all.insert(all.end(), arguments.begin(), arguments.end());
    int readEnd = -1;
    pid_t pid = StartPython(all, readEnd);
    std::string output;
    char buffer[4096];
    // Reads to the end before waiting, since a child blocked on a full pipe would never exit.
    for (ssize_t n; (n = read(readEnd, buffer, sizeof buffer)) > 0;)
        output.append(buffer, static_cast<std::size_t>(n));
    close(readEnd);
    waitpid(pid, nullptr, 0);
    return output;
}

}  // namespace kv::test
