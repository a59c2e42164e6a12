// The program's start switches as its command line gives them.
#include "host/instance/startup_switches.h"

#include "base/case_mapping.h"

namespace kv::host {

// Folds a copy of each argument to upper case for the tests that ignore letter case, and tests the
// others on the argument as given. A flag once set stays set, so repeats and order don't matter to
// the flags, and an argument matching nothing is skipped without an error.
TStartupSwitches ParseStartupSwitches(const std::vector<std::string>& arguments) {
    TStartupSwitches switches;
    for (const std::string& argument : arguments) {
        const std::string upper = kv::base::UpperCaseText(argument);
        switches.Multiple = switches.Multiple || upper.find("/MULTIPLE") != std::string::npos;
        switches.UnregisterCOM = switches.UnregisterCOM || upper.find("/UNREGISTERCOM") != std::string::npos;
        switches.EnableDevTools = switches.EnableDevTools || upper.starts_with("/DEVTOOLSENABLED");
        switches.Quit = switches.Quit || upper.starts_with("/QUIT");
        // The leading slash keeps this apart from the next switch: "/UnInstallKVData" has no slash
        // directly before "Install".
        switches.InstallKVData = switches.InstallKVData || argument.find("/InstallKVData") != std::string::npos;
        switches.UnInstallKVData = switches.UnInstallKVData || argument.find("/UnInstallKVData") != std::string::npos;
        switches.CheckDepencies = switches.CheckDepencies || argument.find("/CheckDepencies") != std::string::npos;
        if (argument.starts_with("--disable-")) switches.BrowserArguments.push_back(argument);
    }
    return switches;
}

}  // namespace kv::host
