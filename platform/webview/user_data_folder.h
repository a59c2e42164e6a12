#pragma once

#include <filesystem>
#include <string>

namespace kv::platform {

// Private folders for the browsers' profiles. All of one process lie in one folder below the temp
// folder that mkdtemp made with mode 0700, so no other user can guess, pre-create or read them; it
// is removed with everything in it when the process ends. A process that never ends normally (killed)
// leaves its folder behind: the folder holds a lock file that its process keeps locked while it
// lives, and the next process of this user that makes its folder removes every folder whose lock
// is free.
namespace UserDataFolders {

// The process's folder, made on first use; empty when the temp folder is not usable.
std::filesystem::path ProcessFolder();
// A new folder name inside the process's folder (created, mode 0700); empty on failure.
std::filesystem::path Create(const std::string& name);
// Removes a folder with its content; false when something is left.
bool Remove(const std::filesystem::path& folder);
// Removes the process folders in tempFolder that this user's ended processes left; returns how many.
int RemoveAbandoned(const std::filesystem::path& tempFolder);

}  // namespace UserDataFolders

}  // namespace kv::platform
