#pragma once

#include <string>

#include "host/instance/startup_switches.h"

namespace kv::host {

// Exit codes of a run that ends after the switches: "/QUIT" ends with 1 as it always did; a run whose
// archive could not be unpacked ends with 2, so the program that started it (the repair action) can
// tell the user.
inline constexpr int ExitCodeQuit = 1;
inline constexpr int ExitCodeInstallFailed = 2;

// Carries out the install-time switches in their order: the dependency check (run and waited for),
// then unpacking or removing the UI folder through the installer library beside the program, loaded
// by its full path. programFolder ends with "/". False when an unpack or removal was asked for and
// failed; a missing library or export counts as nothing to do, as it always did.
bool RunInstallSwitches(const TStartupSwitches& switches, const std::string& programFolder);

}  // namespace kv::host
