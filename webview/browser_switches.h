#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace kv::platform {

// The switches every browser of the program starts with, whatever it shows: its own profile, no
// first-run pages, no traffic of its own (updates, sync, crash reports), no keyring for passwords,
// and the sandbox only where it can run.
std::vector<std::string> QuietBrowserSwitches(const std::filesystem::path& userDataFolder);

}  // namespace kv::platform
