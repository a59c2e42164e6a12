#pragma once

#include <filesystem>
#include <string>

namespace kv::test {

// A folder for PHPRC as a user's session may name one: its php.ini prepends a script to every PHP
// page that answers with a passing check report and ends there, so a page it reaches neither
// checks nor writes anything. Written into folder; returns the folder's path.
std::string WritePrependingPHPSettings(const std::filesystem::path& folder);

}  // namespace kv::test
