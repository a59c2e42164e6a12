#pragma once

#include <sys/types.h>
#include <string>

namespace kv::test {

// A virtual screen (Xvfb) with a window manager (openbox) for tests of the program's windows,
// ended with everything it started when the object dies, ready once the window manager takes
// windows into its care. Display() is ":N"; empty when Xvfb or the window manager could not be
// started. A session may start without a window manager, and have one started, ended and replaced
// later, as a user's desktop does.
class TXSession {
public:
    TXSession(int width = 1600, int height = 1000, bool windowManager = true);
    ~TXSession();
    TXSession(const TXSession&) = delete;
    TXSession& operator=(const TXSession&) = delete;

    const std::string& Display() const { return FDisplay; }

    // Starts openbox (in place of the one that runs, as "openbox --replace" does) and waits until it
    // has taken over the screen and takes windows into its care; false when it did not.
    bool StartWindowManager();
    // Ends the window manager as a signal to end does, and waits until it has gone.
    void EndWindowManager();

private:
    // What the running window manager printed so far, for a failure that names it.
    std::string WindowManagerMessages() const;

    pid_t FXvfb = -1;
    pid_t FWindowManager = -1;
    int FWindowManagerLog = -1;
    std::string FDisplay;
};

}  // namespace kv::test
