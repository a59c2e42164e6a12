// Tests of the program's start switches as its command line gives them.
#include "host/instance/startup_switches.h"

#include <gtest/gtest.h>

namespace kv::host {
namespace {

// Checks the parser in two ways: a table of single arguments, each paired with one flag and the
// value expected of it, and one mixed command line for what is handed on to the browser. Each row
// is parsed afresh, so no flag carries over to the next.
TEST(StartupSwitches, MatchAsTheProgramAlwaysDid) {
    struct TCase {
        const char* Argument;
        // A pointer to member lets one loop read a different flag in each row; the row's other
        // flags go unchecked.
        bool TStartupSwitches::*Flag;
        bool Expected;
    };
    const TCase cases[] = {
        {"/quit", &TStartupSwitches::Quit, true},              // letter case ignored
        {"-QUIT", &TStartupSwitches::Quit, false},             // must begin with the switch
        {"x/QUIT", &TStartupSwitches::Quit, false},
        {"/QUITNOW", &TStartupSwitches::Quit, true},
        {"/multiple", &TStartupSwitches::Multiple, true},
        {"x/MULTIPLE", &TStartupSwitches::Multiple, true},      // anywhere in the argument
        {"/unregistercom", &TStartupSwitches::UnregisterCOM, true},
        {"/devtoolsenabled", &TStartupSwitches::EnableDevTools, true},
        {"x/DevToolsEnabled", &TStartupSwitches::EnableDevTools, false},
        {"/InstallKVData", &TStartupSwitches::InstallKVData, true},
        {"/installkvdata", &TStartupSwitches::InstallKVData, false},  // exact letter case
        {"/UnInstallKVData", &TStartupSwitches::UnInstallKVData, true},
        {"/UnInstallKVData", &TStartupSwitches::InstallKVData, false},
        {"/CheckDepencies", &TStartupSwitches::CheckDepencies, true},
        {"/checkdepencies", &TStartupSwitches::CheckDepencies, false},
    };
    // The argument is printed on failure because all rows share this one check.
    for (const TCase& c : cases) EXPECT_EQ(ParseStartupSwitches({c.Argument}).*c.Flag, c.Expected) << c.Argument;
}

TEST(StartupSwitches, BrowserArgumentsAndFilesPassThrough) {
    const TStartupSwitches switches =
        ParseStartupSwitches({"/home/anna/Firma.kv", "--disable-gpu", "--disable-features=X", "--enable-y"});
    // The file path and "--enable-y" are left out, as neither begins with "--disable-"; the two
    // that do keep their order.
    EXPECT_EQ(switches.BrowserArguments, (std::vector<std::string>{"--disable-gpu", "--disable-features=X"}));
    EXPECT_FALSE(switches.Quit || switches.Multiple || switches.InstallKVData);
}

}  // namespace
}  // namespace kv::host
