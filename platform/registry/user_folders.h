#pragma once

#include <filesystem>

namespace kv::platform {

// $HOME, else the home folder of the user's account.
std::filesystem::path UserHomeFolder();
// $XDG_CONFIG_HOME when it is an absolute path, else ~/.config.
std::filesystem::path UserConfigFolder();

}  // namespace kv::platform
