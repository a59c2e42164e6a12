// The switches every browser of the program starts with.
#include "webview/browser_switches.h"

#include <unistd.h>

namespace kv::platform {

std::vector<std::string> QuietBrowserSwitches(const std::filesystem::path& userDataFolder) {
    std::vector<std::string> switches = {
        "--user-data-dir=" + userDataFolder.string(),
        "--no-first-run",
        "--no-default-browser-check",
        "--disable-background-networking",
        "--disable-component-update",
        "--disable-sync",
        "--disable-breakpad",
        "--password-store=basic",
    };
    // The sandbox needs user namespaces that root cannot use; ordinary users keep it.
    if (::geteuid() == 0) switches.push_back("--no-sandbox");
    return switches;
}

}  // namespace kv::platform
