#pragma once

// The dependency check's Linux form: nothing is downloaded or started; the check names the Debian
// packages whose run-time files are missing, one line each, so an installer or the user can add them.

#include <filesystem>
#include <string>
#include <vector>

namespace kv::install {

// The start line the program writes first.
inline constexpr const char* DependencyCheckStartLine = "Kalvora prüfe abhängige Module...";

// One line per package of the fixed list (browser, PHP with its modules, document opener, MariaDB
// client library) whose files are all missing below root.
std::vector<std::string> MissingDependencyLines(const std::filesystem::path& root = "/");

}  // namespace kv::install
