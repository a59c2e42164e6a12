#pragma once

#include <string>

namespace kv::base {

// Numbers of the shell folders the program asks for, as the Windows shell numbers them.
inline constexpr int CSIDL_PERSONAL = 5;  // the documents folder
inline constexpr int CSIDL_APPDATA = 26;  // the user's application data

// The user's folder with that number, without trailing delimiter; empty for a number that has no
// folder here. The documents folder is the XDG user folder DOCUMENTS (user-dirs.dirs, else the home
// folder, as xdg-user-dir answers); application data is $XDG_DATA_HOME, else ~/.local/share.
std::string SpecialFolder(int FolderNumber);
// The documents folder (without trailing delimiter); empty when there is none.
std::string PersonalFolder();
// The user's application-data folder (without trailing delimiter).
std::string ApplicationDataFolder();
// The folder of the running program file, with a trailing delimiter.
std::string ProgramFolder();
// The user's temporary folder ($TMPDIR, else /tmp) with a trailing delimiter, created when missing.
std::string TempFolder();

// The text with a "/" at its end unless it already has one.
std::string IncludeTrailingPathDelimiter(std::string path);

}  // namespace kv::base
