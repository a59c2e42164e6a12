#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace kv::test {

// A peer written in Python (a test server) that runs for as long as the object lives. The script
// is started with /usr/bin/python3 (which sees Debian's Python packages) and must print one line
// "READY <port>" once it listens; everything else it prints is ignored.
class TPythonPeer {
public:
    TPythonPeer(const std::string& script, const std::vector<std::string>& arguments);
    ~TPythonPeer();
    TPythonPeer(const TPythonPeer&) = delete;
    TPythonPeer& operator=(const TPythonPeer&) = delete;

    int Port() const { return FPort; }

private:
    pid_t FPid = -1;
    int FPort = 0;
};

// Runs /usr/bin/python3 with a program given as text and its arguments; returns its standard output.
std::string RunPython(const std::string& program, const std::vector<std::string>& arguments = {});

}  // namespace kv::test
