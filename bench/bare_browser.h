#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>

namespace kv::bench {

// The browser program the program's window uses, started by hand as an app window of one address:
// with the switches the program gives its window's browser, but with no DevTools pipe, no request
// interception and no program around it. Started in a process group of its own, so that End()
// leaves nothing behind.
class TBareBrowser {
public:
    TBareBrowser(const std::string& display, const std::filesystem::path& profile, const std::string& address);
    ~TBareBrowser();
    TBareBrowser(const TBareBrowser&) = delete;
    TBareBrowser& operator=(const TBareBrowser&) = delete;

    pid_t Pid() const { return FPid; }
    // Waits up to wait for the browser to end (after its window was closed), then ends what is left.
    void End(std::chrono::milliseconds wait);

private:
    pid_t FPid = -1;
};

}  // namespace kv::bench
