#pragma once

#include <filesystem>
#include <string>

namespace kv::platform {

// Private folders for the browsers' profiles. All of one process lie in one run folder below the
// temp folder (base::RunFolders: mode 0700, named after the program, recording its maker), so no
// other user can guess, pre-create or read them; it is removed with everything in it when the
// process ends, and by the next start of the program or a tool when the process was killed. Below a
// temp folder too deep for a browser's socket and files, the run folder lies in /tmp instead.
namespace UserDataFolders {

// The process's folder, made on first use; empty when the temp folder is not usable.
std::filesystem::path ProcessFolder();
// A new folder name inside the process's folder (created, mode 0700); empty on failure.
std::filesystem::path Create(const std::string& name);
// Removes a folder with its content; false when something is left.
bool Remove(const std::filesystem::path& folder);

}  // namespace UserDataFolders

}  // namespace kv::platform
