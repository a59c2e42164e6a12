#pragma once

#include <sys/types.h>
#include <string>

namespace kv::test {

// A virtual screen (Xvfb) with a window manager (openbox) for tests of the program's windows,
// ended with everything it started when the object dies, ready once the window manager takes
// windows into its care. Display() is ":N"; empty when Xvfb or the window manager could not be
// started.
class TXSession {
public:
    TXSession(int width = 1600, int height = 1000);
    ~TXSession();
    TXSession(const TXSession&) = delete;
    TXSession& operator=(const TXSession&) = delete;

    const std::string& Display() const { return FDisplay; }

private:
    pid_t FXvfb = -1;
    pid_t FWindowManager = -1;
    std::string FDisplay;
};

}  // namespace kv::test
