#pragma once

#include <string>
#include <vector>

namespace kv::host {

// The program's start switches as its command line gives them. The tests of each switch are those
// the program has always used: some ignore letter case and match anywhere in an argument, others
// must begin it, and the three install-time switches are matched with their exact letter case.
struct TStartupSwitches {
    bool Multiple = false;         // "/MULTIPLE": no single-instance check
    bool UnregisterCOM = false;    // "/UNREGISTERCOM"
    bool EnableDevTools = false;   // "/DevToolsEnabled"
    bool Quit = false;             // "/QUIT": end with exit code 1 after the install switches
    bool InstallKVData = false;    // "/InstallKVData"
    bool UnInstallKVData = false;  // "/UnInstallKVData"
    bool CheckDepencies = false;   // "/CheckDepencies"
    // Arguments beginning with "--disable-": passed on to the browser.
    std::vector<std::string> BrowserArguments;
};

// arguments: the command line after the program name.
TStartupSwitches ParseStartupSwitches(const std::vector<std::string>& arguments);

}  // namespace kv::host
