// The browser program started by hand as the bare reference the benchmarks compare the program with.
#include "bench/bare_browser.h"

#include "webview/browser_switches.h"
#include "webview/webview_runtime.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <thread>
#include <vector>

namespace kv::bench {

// Runs the browser in a forked child and later ends it with its helpers. The arguments are built
// before the fork; the child then enters its own process group, sends its standard streams to
// /dev/null and becomes the browser. End() reaps the child, kills the group and clears FPid, so
// the destructor's later call does nothing.
TBareBrowser::TBareBrowser(const std::string& display, const std::filesystem::path& profile,
                           const std::string& address) {
    const std::string program = platform::WebViewRuntime::BrowserProgram("", false).string();
    std::vector<std::string> arguments = {program};
    for (std::string& quiet : platform::QuietBrowserSwitches(profile)) arguments.push_back(std::move(quiet));
    for (const char* shown : {"--lang=de-DE", "--test-type"}) arguments.push_back(shown);
    arguments.push_back("--app=" + address);
    FPid = ::fork();
    // The parent leaves here, also with -1 after a failed fork, which End() takes as nothing to
    // do.
    if (FPid != 0) return;
    ::setpgid(0, 0);
    ::setenv("DISPLAY", display.c_str(), 1);
    ::setenv("LANGUAGE", "de_DE", 1);
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(null, 2);
    // The pointers lead into the strings of arguments, which must stay unchanged until execv.
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
}

TBareBrowser::~TBareBrowser() {
    End(std::chrono::milliseconds(0));
}

void TBareBrowser::End(std::chrono::milliseconds wait) {
    if (FPid <= 0) return;
    bool ended = false;
    const auto start = std::chrono::steady_clock::now();
    // Even with a wait of zero the child is polled once; ended records whether that poll already
    // reaped it.
    while (!(ended = ::waitpid(FPid, nullptr, WNOHANG) == FPid) && std::chrono::steady_clock::now() - start < wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Its helpers may outlive it for a moment; the whole group goes.
    ::kill(-FPid, SIGKILL);
    // Collects a child that the kill had to end, so that no zombie stays.
    if (!ended) ::waitpid(FPid, nullptr, 0);
    FPid = -1;
}

}  // namespace kv::bench
