#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace kv::test {

// PHP settings a user's session may hold, in one folder: prepend.php answers every PHP page with a
// passing check report and ends there, so a page it reaches neither checks nor writes anything;
// php.ini and .user.ini prepend it. Written into folder; returns the folder's path.
std::string WritePrependingPHPSettings(const std::filesystem::path& folder);

// One entry of a session's environment through which php-cgi would read those settings.
struct TInheritedPHPEntry {
    std::string Name, Value;
};

// Each entry that hands php-cgi the settings of folder (written by WritePrependingPHPSettings):
// PHPRC (its php.ini in place of the system's), PHP_INI_SCAN_DIR (every .ini file in it) and
// DOCUMENT_ROOT (the .user.ini of every folder from there down to the script's; the script must lie
// below folder, see UIFolderInside).
std::vector<TInheritedPHPEntry> PHPSettingsEntries(const std::filesystem::path& folder);

// folder/"ui", a link to uiFolder: the UI folder as a path below the session's folder.
std::filesystem::path UIFolderInside(const std::filesystem::path& folder, const std::filesystem::path& uiFolder);

}  // namespace kv::test
